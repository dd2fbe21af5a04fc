// The composer's tray in the real shell, files picked in the system file dialog (keys sent with
// xdotool), as the demo secretary: a clip whose first second is black gets a poster with a
// picture on it; a PNG read through the shell shows its own pixels, goes up byte for byte and
// its sent message takes the place of its pending one; a 10001 × 2 PNG goes up as a
// 10000 × 1 JPEG named .jpg.
//   node chat_uploads_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';
import { after, before, it } from 'node:test';

import { LumoApp, signInByQr, controlOf, openRoomFromList, pickMediaInSystemDialog, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_uploads_test.mjs <LumoDesktop> <repository root>');
const { bandedPng } = await import(pathToFileURL(path.join(repoRoot, 'tools/dev-platform/src/mediaRoom.mjs')).href);
const PNG = path.join(repoRoot, 'tools/dev-platform/fixtures/media/photo.png');
const sha256 = (bytes) => createHash('sha256').update(bytes).digest('hex');

// The built front end talks to the dev origin's port.
const PORT = 4180;
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-demo-members';

let app;
let platform;
let control;

before(async () => {
  platform = await startDevPlatform(repoRoot, PORT);
  control = controlOf(platform);
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const WINDOW = `document.querySelector('[data-testid="chat-window"][data-room-id="${ROOM}"]')`;
const pickInSystemDialog = (file) => pickMediaInSystemDialog(app, WINDOW, file);

const trayCount = () => app.driver.execute(`return ${WINDOW}.querySelectorAll('[data-testid="tray-item"]').length;`);

it('signs the secretary in and opens the team room', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await openRoomFromList(app, ROOM);
  await waitFor(() => app.driver.execute(`return !!${WINDOW}?.querySelector('[data-testid="composer"]');`), 'the room window');
});

it('gives a clip whose first second is black a poster with a picture on it', async () => {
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
