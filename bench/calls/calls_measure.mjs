// The calls benchmark's measurer: builds the benchmark page (page/) with the front end's own
// Vite, serves it on loopback and runs it in headless Chromium, then prints one line
//   RESULT engine_tick=<ms> parse_count=<ms> overlay_updates=<ms> overlay_emit_to=<ms>
// or "RESULT failed <why>".
//   node calls_measure.mjs <repository dir>
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { openPageHarness } from '../../tests/frontend-pages/pageHarness.mjs';

const repo = path.resolve(
  process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../..'),
);

let harness;
try {
  harness = await openPageHarness(repo, path.join(repo, 'bench/calls/page'));
  const page = await harness.browser.newPage({
    viewport: { width: 1280, height: 800 },
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error.stack ?? error)));
  await page.goto(`${harness.origin}/index.html`);
  await page.waitForFunction(() => typeof window.runCallsBench === 'function', null, {
    timeout: 30000,
  });
  const result = await page.evaluate(() => window.runCallsBench());
  if (problems.length > 0) throw new Error(problems.join('; '));
  const fields = Object.entries(result).map(([key, value]) => `${key}=${value.toFixed(3)}`);
  console.log(`RESULT ${fields.join(' ')}`);
} catch (error) {
  console.log(`RESULT failed ${String(error).replace(/\s+/g, ' ')}`);
} finally {
  await harness?.close();
}
