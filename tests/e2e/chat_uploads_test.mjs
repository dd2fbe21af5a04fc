// The composer's tray in the real shell, files picked in the system file dialog (keys sent with
// xdotool), as the demo secretary: a clip whose first second is black gets a poster with a
// picture on it; a PNG read through the shell shows its own pixels, goes up byte for byte and
// its sent message takes the place of its pending one; a 10001 × 2 PNG goes up as a
// 10000 × 1 JPEG named .jpg; a 2 s recording from the microphone (a private sound server whose
// microphone hears a 440 Hz tone) goes up as a "Voice" AAC file in MP4 that carries the tone and is
// sent as a voice message.
//   node chat_uploads_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync, spawnSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, it } from 'node:test';

import {
  LumoApp,
  signInByQr,
  controlOf,
  openRoomFromList,
  pickMediaInSystemDialog,
  startDevPlatform,
  startTonePulse,
  waitFor,
} from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_uploads_test.mjs <LumoDesktop> <repository root>');
const { bandedPng } = await import(pathToFileURL(path.join(repoRoot, 'tools/dev-platform/src/mediaRoom.mjs')).href);
const PNG = path.join(repoRoot, 'tools/dev-platform/fixtures/media/photo.png');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-demo-members';

let app;
let platform;
let control;
let pulse;

before(async () => {
  platform = await startDevPlatform(repoRoot);
  control = controlOf(platform);
  pulse = startTonePulse();
  await pulse.waitReady();
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
});

const WINDOW = `document.querySelector('[data-testid="chat-window"][data-room-id="${ROOM}"]')`;
const pickInSystemDialog = (file) => pickMediaInSystemDialog(app, WINDOW, file);

const trayCount = () => app.driver.execute(`return ${WINDOW}.querySelectorAll('[data-testid="tray-item"]').length;`);

it('signs the secretary in and opens the team room', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await openRoomFromList(app, ROOM);
  await waitFor(() => app.driver.execute(`return !!${WINDOW}?.querySelector('[data-testid="composer"]');`), 'the room window');
});

// The page's media stack made ready as on a machine that has played a video before: a short clip
// loaded and sought once in the page. A fresh HOME builds the GStreamer registry and loads the
// decoders at the first video; on a busy machine that alone takes the time a poster is given at
// picking, which is the poster's own rule.
async function mediaStackReady() {
  const clip = path.join(app.home, 'first-video.mp4');
  execFileSync('ffmpeg', [
    '-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=s=64x48:r=15:d=1',
    '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', clip,
  ]);
  await app.driver.execute(
    `const bytes = Uint8Array.from(atob(arguments[0]), (c) => c.charCodeAt(0));
     const video = document.createElement('video');
     video.muted = true;
     window.__lumoE2eFirstVideo = 'loading';
     const end = (state) => {
       if (window.__lumoE2eFirstVideo !== 'loading') return;
       window.__lumoE2eFirstVideo = state;
       URL.revokeObjectURL(video.src);
       video.removeAttribute('src');
       video.load();
     };
     video.addEventListener('loadeddata', () => (video.currentTime = 0.5), { once: true });
     video.addEventListener('seeked', () => end('ready'), { once: true });
     video.addEventListener('error', () => end('error'), { once: true });
     video.src = URL.createObjectURL(new Blob([bytes], { type: 'video/mp4' }));`,
    [readFileSync(clip).toString('base64')],
  );
  const state = await waitFor(
    async () => {
      const now = await app.driver.execute('return window.__lumoE2eFirstVideo;');
      return now === 'loading' ? null : now;
    },
    'the first video in the page',
    600,
  );
  assert.equal(state, 'ready', 'the page played its first video');
}

it('gives a clip whose first second is black a poster with a picture on it', async () => {
  await mediaStackReady();
  const clip = path.join(app.home, 'dark-start.mp4');
  execFileSync('ffmpeg', [
    '-y', '-loglevel', 'error',
    '-f', 'lavfi', '-i', 'color=c=black:s=320x240:r=15:d=1',
    '-f', 'lavfi', '-i', 'testsrc=s=320x240:r=15:d=3',
    '-filter_complex', '[0:v][1:v]concat=n=2:v=1[v]', '-map', '[v]',
    '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', clip,
  ]);
  await pickInSystemDialog(clip);
  const poster = await waitFor(
    () =>
      app.driver.execute(`
        const image = ${WINDOW}.querySelector('[data-testid="tray-item"] img');
        if (!image || !image.complete || image.naturalWidth === 0) return null;
        const canvas = document.createElement('canvas');
        canvas.width = 32;
        canvas.height = 24;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0, 32, 24);
        const data = context.getImageData(0, 0, 32, 24).data;
        let sum = 0;
        let bright = 0;
        for (let i = 0; i < data.length; i += 4) {
          const luma = 0.299 * data[i] + 0.587 * data[i + 1] + 0.114 * data[i + 2];
          sum += luma;
          if (luma > 60) bright += 1;
        }
        return { mean: sum / (data.length / 4), bright, width: image.naturalWidth };`),
    'the clip poster in the tray',
    300,
  );
  assert.ok(poster.mean > 40, `the poster's mean brightness is ${poster.mean}`);
  assert.ok(poster.bright > 100, `${poster.bright} of 768 samples are bright`);
});

it('shows a PNG read through the shell with its own pixels beside the clip', async () => {
  await pickInSystemDialog(PNG);
  await waitFor(async () => (await trayCount()) === 2, 'the picture beside the clip');
  const corners = await waitFor(
    () =>
      app.driver.execute(`
        const image = [...${WINDOW}.querySelectorAll('[data-testid="tray-item"] img')].find((i) => i.alt === 'photo.png');
        if (!image || !image.complete || image.naturalWidth === 0) return null;
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const at = (x, y) => [...context.getImageData(x, y, 1, 1).data.slice(0, 3)];
        return { size: [image.naturalWidth, image.naturalHeight], corner: at(20, 20), far: at(1190, 790) };`),
    'the picture in the tray',
  );
  assert.deepEqual(corners.size, [1200, 800]);
  const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 12);
  assert.ok(near(corners.corner, [0xef, 0x44, 0x44]), `the corner is ${corners.corner}`);
  assert.ok(near(corners.far, [0xf5, 0x9e, 0x0b]), `the far corner is ${corners.far}`);
});

const sendTray = async () => {
  await app.driver.execute(`
    [...${WINDOW}.querySelectorAll('[data-testid="media-tray"] button')].find((b) => b.textContent.trim() === '發送').click();`);
  await waitFor(async () => (await trayCount()) === 0, 'the tray sent');
};
const uploadOf = (fileName) =>
  waitFor(async () => (await control('uploads')).find((entry) => entry.fileName === fileName) ?? null, `the upload of ${fileName}`, 300);

it('uploads the PNG byte for byte; its sent message takes the place of the pending one', async () => {
  await sendTray();
  const upload = await uploadOf('photo.png');
  assert.equal(upload.messageType, 'Image');
  assert.equal(upload.sha256, sha256(readFileSync(PNG)));
  assert.deepEqual([upload.width, upload.height], [1200, 800]);
  const sent = await waitFor(
    async () =>
      (await control('requests')).find(
        (entry) => entry.operationName === 'SendMessage' && JSON.stringify(entry.variables).includes(upload.fileId),
      ) ?? null,
    'the SendMessage of the picture',
    300,
  );
  assert.equal(sent.variables.request.roomId, ROOM);
  // one picture bubble in the room, the sent message's, no longer uploading
  const bubbles = await waitFor(async () => {
    const ids = await app.driver.execute(`
      return [...${WINDOW}.querySelectorAll('[data-testid="image-bubble"]')].map((b) => b.closest('[data-message-id]')?.dataset.messageId ?? '');`);
    const sending = await app.driver.execute(`return ${WINDOW}.querySelectorAll('[data-testid="sending-spinner"]').length;`);
    return ids.length > 0 && sending === 0 ? ids : null;
  }, 'the sent picture', 300);
  assert.equal(bubbles.length, 1, bubbles.join(','));
});

it('uploads a 10001 × 2 PNG as a 10000 × 1 JPEG named .jpg', async () => {
  const wide = path.join(app.home, 'wide-strip.png');
  writeFileSync(wide, bandedPng(10001, 2, [30, 120, 200]));
  await pickInSystemDialog(wide);
  await waitFor(async () => (await trayCount()) === 1, 'the strip in the tray');
  await sendTray();
  const upload = await uploadOf('wide-strip.jpg');
  assert.equal(upload.mimeType, 'image/jpeg');
  assert.deepEqual([upload.width, upload.height], [10000, 1]);
});

// The mean loudness (dB, ffmpeg's volumedetect) of an audio file, through `filter` first if given.
const meanVolume = (file, filter) => {
  const run = spawnSync('ffmpeg', ['-hide_banner', '-nostats', '-i', file, '-af', filter ? `${filter},volumedetect` : 'volumedetect', '-f', 'null', '-'], {
    encoding: 'utf8',
  });
  const found = /mean_volume: (-?[\d.]+) dB/.exec(run.stderr);
  assert.ok(found, `ffmpeg measured nothing: ${run.stderr}`);
  return Number(found[1]);
};

it('records 4 s from the microphone and sends it as a voice message: AAC in MP4 carrying the tone', async () => {
  const panel = () => app.driver.execute(`return ${WINDOW}.querySelector('[data-testid="voice-panel"]')?.textContent ?? null;`);
  const panelButton = (label) =>
    app.driver.execute(
      `[...${WINDOW}.querySelectorAll('[data-testid="voice-panel"] button')].find((b) => b.textContent.trim() === arguments[0]).click();`,
      [label],
    );
  await app.driver.execute(`${WINDOW}.querySelector('[data-testid="composer"] [aria-label="錄音"]').click();`);
  // four seconds: WebKit's recorder keeps only whole one-second fragments, and on a loaded machine
  // its pipeline starts late, so a shorter recording may hold no whole fragment yet
  const seconds = (text, state) => Number(new RegExp(`${state} 0:(\\d\\d)`).exec(text ?? '')?.[1] ?? -1);
  await waitFor(async () => seconds(await panel(), '錄音中') >= 4, 'four seconds of recording', 300);
  await panelButton('停止錄音');
  // a recording without audio would end here with the failure toast instead
  const recorded = await waitFor(async () => {
    const kept = seconds(await panel(), '錄音已完成');
    return kept >= 4 ? kept : null;
  }, 'the recording kept', 300);
  await panelButton('發送');

  const upload = await waitFor(async () => (await control('uploads')).find((entry) => entry.messageType === 'Voice') ?? null, 'the voice upload', 300);
  assert.match(upload.fileName, /^voice-\d+\.m4a$/);
  assert.match(upload.mimeType, /^audio\/mp4/);
  const sent = await waitFor(
    async () =>
      (await control('requests')).find(
        (entry) => entry.operationName === 'SendMessage' && entry.variables?.request?.content?.fileId === upload.fileId,
      ) ?? null,
    'the SendMessage of the voice message',
    300,
  );
  assert.equal(sent.variables.request.roomId, ROOM);
  assert.equal(sent.variables.request.type, 'Voice');
  assert.equal(sent.variables.request.content.type, 'voice');
  assert.equal(sent.variables.request.content.duration, recorded);
  await waitFor(() => app.driver.execute(`return !!${WINDOW}.querySelector('[data-testid="voice-bubble"]');`), 'the voice bubble', 300);

  // the stored bytes: one AAC stream in MP4 of at least a second (WebKit's recorder hands over
  // whole one-second fragments), as loud as the tone and most of it at 440 Hz
  const bytes = Buffer.from(await (await fetch(`${platform.base}/files/${upload.fileId}`)).arrayBuffer());
  assert.equal(sha256(bytes), upload.sha256);
  const voice = path.join(app.home, 'sent-voice.m4a');
  writeFileSync(voice, bytes);
  const probe = JSON.parse(
    execFileSync('ffprobe', ['-v', 'error', '-show_entries', 'format=format_name,duration:stream=codec_type,codec_name', '-of', 'json', voice], { encoding: 'utf8' }),
  );
  assert.match(probe.format.format_name, /mp4/);
  assert.deepEqual(probe.streams.map((stream) => [stream.codec_type, stream.codec_name]), [['audio', 'aac']]);
  assert.ok(Number(probe.format.duration) >= 0.9, `the recording holds ${probe.format.duration} s`);
  const whole = meanVolume(voice);
  const tone = meanVolume(voice, 'bandpass=f=440:width_type=h:w=120');
  assert.ok(whole > -30, `the recording is silent (${whole} dB)`);
  assert.ok(tone > whole - 6, `the recording is not the tone: ${tone} dB at 440 Hz of ${whole} dB`);
});
