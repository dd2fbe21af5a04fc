// The calls benchmark's measurer: builds the benchmark page (page/) with the front end's own
// Vite, serves it on loopback and runs it in headless Chromium, then prints one line
//   RESULT engine_tick=<ms> parse_count=<ms> overlay_updates=<ms> overlay_emit_to=<ms>
// or "RESULT failed <why>".
//   node calls_measure.mjs <repository dir>
import { rm } from 'node:fs/promises';
import path from 'node:path';
import { fileURLToPath } from 'node:url';
import { buildPage, launchChromium, servePage } from '../../tests/frontend-pages/pageHarness.mjs';

const repo = path.resolve(
  process.argv[2] ?? path.join(path.dirname(fileURLToPath(import.meta.url)), '../..'),
);

let dist;
let served;
let browser;
try {
  dist = await buildPage(repo, path.join(repo, 'bench/calls/page'));
  served = await servePage(dist);
  browser = await launchChromium(repo);
  const page = await browser.newPage({
    viewport: { width: 1280, height: 800 },
  });
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error.stack ?? error)));
  await page.goto(`${served.origin}/index.html`);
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
  await browser?.close();
  served?.server.close();
  if (dist) await rm(dist, { recursive: true, force: true });
}
