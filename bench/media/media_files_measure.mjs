// The media files benchmark's measurer: builds the benchmark page (page/) with the front end's
// own Vite and runs it in headless Chromium. It makes a 5,000-row legacy workbook (npm xlsx) and
// a 60 s Opus recording in WebM (Debian's ffmpeg), times the page's reader and conversion, and
// times Debian's ffmpeg on the same conversion; then prints two lines
//   RESULT sheets legacy=<ms> xlsx=<ms> rows=<n>
//   RESULT voice wasm=<ms> first=<ms> native=<ms>
// or "RESULT failed <why>". The first argument (an application, as the other measurers take) is
// not used.
//   node media_files_measure.mjs - <repository dir>
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, rmSync } from 'node:fs';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPageHarness } from '../../tests/frontend-pages/pageHarness.mjs';

const repo = path.resolve(process.argv[3] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../..'));
const TRANSCODE = (input, output) => ['-y', '-loglevel', 'error', '-i', input, '-vn', '-c:a', 'aac', '-b:a', '128k', '-movflags', '+faststart', output];

/** 5,000 rows of text, whole numbers, decimals and dates in six columns, as BIFF8. */
function workbook() {
  const XLSX = createRequire(path.join(repo, 'frontend/package.json'))('xlsx');
  const rows = [['編號', '品名', '數量', '單價', '小計', '日期']];
  for (let i = 1; i <= 5000; i += 1) {
    rows.push([i, `商品 ${i}`, (i * 7) % 100, Math.round(i * 13.37) / 100, ((i * 7) % 100) * (i / 10), new Date(Date.UTC(2026, 0, 1 + (i % 365)))]);
  }
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), '明細');
  return XLSX.write(book, { type: 'buffer', bookType: 'biff8' });
}

let harness;
const work = mkdtempSync(path.join(os.tmpdir(), 'lumo-bench-media-'));
try {
  const recording = path.join(work, 'voice.webm');
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=60', '-ac', '1', '-c:a', 'libopus', '-b:a', '32k', recording]);
  // the floor: the same command line in Debian's ffmpeg, best of three
  const native = [];
  for (let i = 0; i < 3; i += 1) {
    const start = performance.now();
    execFileSync('ffmpeg', TRANSCODE(recording, path.join(work, `out-${i}.m4a`)));
    native.push(performance.now() - start);
  }

  harness = await openPageHarness(repo, path.join(repo, 'bench/media/page'));
  const page = await harness.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error.stack ?? error)));
  await page.goto(`${harness.origin}/index.html`);
  await page.waitForFunction(() => typeof window.runSheetBench === 'function', null, { timeout: 30000 });
  const sheets = await page.evaluate(([base64]) => window.runSheetBench(base64, 15), [workbook().toString('base64')]);
  const voice = await page.evaluate(
    ([base64]) => window.runVoiceBench(base64, 'audio/webm;codecs=opus'),
    [readFileSync(recording).toString('base64')],
  );
  if (problems.length > 0) throw new Error(problems.join('; '));
  if (!(voice.bytes > 0)) throw new Error('the conversion gave no bytes');
  const line = (way, values) => `RESULT ${way} ${Object.entries(values).map(([key, value]) => `${key}=${value.toFixed(3)}`).join(' ')}`;
  console.log(line('sheets', { legacy: sheets.legacy_reader, xlsx: sheets.xlsx_read, rows: sheets.rows }));
  console.log(line('voice', { wasm: voice.loaded, first: voice.first, native: Math.min(...native) }));
} catch (error) {
  console.log(`RESULT failed ${String(error).replace(/\s+/g, ' ')}`);
} finally {
  await harness?.close();
  rmSync(work, { recursive: true, force: true });
}
