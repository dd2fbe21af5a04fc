// A voice recording in the engine's own WebM (Opus) becomes AAC in MP4 through FFmpeg running in
// the page (WebAssembly), and the result plays back as the same tone, in headless Chromium.
//   node voice_transcode_test.mjs <repository dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, rmSync, writeFileSync } from 'node:fs';
import os from 'node:os';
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

  // Debian's ffprobe reads the file the same way: one AAC stream in an MP4 container
  const dir = mkdtempSync(path.join(os.tmpdir(), 'lumo-voice-'));
  try {
    const file = path.join(dir, described.name);
    writeFileSync(file, Buffer.from(described.base64, 'base64'));
    const probed = JSON.parse(
      execFileSync('ffprobe', ['-v', 'error', '-print_format', 'json', '-show_format', '-show_streams', file], { encoding: 'utf8' }),
    );
    assert.deepEqual(
      probed.streams.map((stream) => [stream.codec_type, stream.codec_name]),
      [['audio', 'aac']],
    );
    assert.match(probed.format.format_name, /mp4/);
    assert.ok(Math.abs(Number(probed.format.duration) - 2) < 0.35, `ffprobe duration ${probed.format.duration}`);
    assert.ok(Math.abs(Number(probed.streams[0].bit_rate) - 128000) < 32000, `bit rate ${probed.streams[0].bit_rate}`);
  } finally {
    rmSync(dir, { recursive: true, force: true });
  }
});
