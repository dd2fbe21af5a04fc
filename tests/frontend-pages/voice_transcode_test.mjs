// A voice recording in the engine's own WebM (Opus) becomes AAC in MP4 through FFmpeg running in
// the page (WebAssembly), and the result plays back as the same tone, in headless Chromium.
//   node voice_transcode_test.mjs <repository dir>
import assert from 'node:assert/strict';
import path from 'node:path';
import { after, before, it } from 'node:test';
import { openPageHarness } from './pageHarness.mjs';

const repo = path.resolve(process.argv[2] ?? '.');

let harness;
before(async () => {
  harness = await openPageHarness(repo, path.join(repo, 'tests/frontend-pages/voice_transcode'));
});
after(async () => {
  await harness?.close();
});

it('converts a recorded 440 Hz tone to an AAC .m4a that decodes to the same tone', async () => {
  const page = await harness.browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  const requested = [];
  page.on('request', (request) => requested.push(request.url()));
  await page.goto(`${harness.origin}/index.html`);
  await page.waitForFunction(() => typeof window.transcodeTone === 'function');

  const described = await page.evaluate(() => window.transcodeTone(440, 2));
  assert.match(described.recordedType, /^audio\/webm/);
  assert.equal(described.name, 'voice-1.m4a');
  assert.equal(described.type, 'audio/mp4');
  // "+faststart": the movie box comes before the media data
  assert.equal(described.boxes[0], 'ftyp');
  assert.ok(described.boxes.indexOf('moov') < described.boxes.indexOf('mdat'), described.boxes.join(','));
  assert.ok(described.hasAac, 'the track is AAC (mp4a)');
  assert.ok(Math.abs(described.duration - 2) < 0.35, `duration ${described.duration}`);
  assert.ok(Math.abs(described.frequency - 440) <= 440 * 0.02, `frequency ${described.frequency}`);
  // the engine comes from the page's own assets, never from elsewhere
  assert.deepEqual(
    requested.filter((url) => !url.startsWith(harness.origin) && !url.startsWith('blob:') && !url.startsWith('data:')),
    [],
  );
  assert.deepEqual(problems, []);
});
