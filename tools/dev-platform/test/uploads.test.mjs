import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createHash } from 'node:crypto';
import { startDevPlatform } from '../src/app.mjs';
import { imageSizeOf } from '../src/handlers/uploads.mjs';
import { DEMO_OTP } from '../src/store.mjs';

let platform;

const post = (path, body, headers = {}) =>
  fetch(`${platform.url}${path}`, {
    method: 'POST',
    headers: { 'content-type': 'application/json', ...headers },
    body: body === undefined ? undefined : JSON.stringify(body),
  });

async function login() {
  const otp = await post('/graphql', {
    query: 'mutation RequestLoginOtp($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }',
    variables: { r: { countryCode: '+886', mobile: '0912000111' } },
  }).then((r) => r.json());
  const result = await post('/graphql', {
    query: 'mutation LoginWithOtp($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }',
    variables: { r: { onceToken: otp.data.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP } },
  }).then((r) => r.json());
  return result.data.loginWithOtp.data.tokenId;
}

function upload(token, bytes, { name = 'a.bin', type = 'application/octet-stream', messageType = 'File' } = {}) {
  const form = new FormData();
  form.append('file', new Blob([bytes], { type }), name);
  form.append('messageType', messageType);
  return fetch(`${platform.url}/base/attachment/v2/message/upload`, { method: 'POST', body: form, headers: { satoken: token } });
}

// a PNG header of the given size (the size is all the platform reads)
function pngHeader(width, height) {
  const bytes = Buffer.alloc(33);
  Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]).copy(bytes);
  bytes.write('IHDR', 12, 'ascii');
  bytes.writeUInt32BE(width, 16);
  bytes.writeUInt32BE(height, 20);
  return bytes;
}

function jpegHeader(width, height) {
  // SOI, an APP0 segment of 16 bytes, then SOF2 (progressive) with the size
  const app0 = Buffer.from([0xff, 0xe0, 0x00, 0x10, ...Buffer.alloc(14)]);
  const sof = Buffer.from([0xff, 0xc2, 0x00, 0x11, 0x08, height >> 8, height & 255, width >> 8, width & 255, 3, ...Buffer.alloc(9)]);
  return Buffer.concat([Buffer.from([0xff, 0xd8]), app0, sof]);
}

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe('message uploads', () => {
  it('reads image sizes from PNG, GIF and JPEG headers and nothing from other bytes', () => {
    const gif = Buffer.from('GIF89a\x40\x01\xc8\x00rest', 'latin1');
    assert.deepEqual(imageSizeOf(pngHeader(10001, 2)), { width: 10001, height: 2 });
    assert.deepEqual(imageSizeOf(gif), { width: 320, height: 200 });
    assert.deepEqual(imageSizeOf(jpegHeader(640, 480)), { width: 640, height: 480 });
    assert.equal(imageSizeOf(Buffer.from('plain text, not an image')), null);
  });

  it('logs each upload with its SHA-256 and message type, and answers the file description', async () => {
    const token = await login();
    const png = pngHeader(64, 48);
    const answer = await (await upload(token, png, { name: 'shot.png', type: 'image/png', messageType: 'Image' })).json();
    assert.equal(answer.success, true);
    assert.equal(answer.data.width, 64);
    assert.equal(answer.data.height, 48);
    assert.ok(answer.data.fileKey && answer.data.bucketName);
    const log = await (await fetch(`${platform.url}/__control/uploads`)).json();
    const entry = log.find((item) => item.fileId === answer.data.fileId);
    assert.equal(entry.sha256, createHash('sha256').update(png).digest('hex'));
    assert.equal(entry.messageType, 'Image');
    const served = Buffer.from(await (await fetch(answer.data.url)).arrayBuffer());
    assert.deepEqual(served, png);
  });

  it('answers 413 above the set limit, refuses unknown message types, and lifts the limit again', async () => {
    const token = await login();
    await post('/__control/uploads/limit', { maxBytes: 10 });
    assert.equal((await upload(token, Buffer.alloc(11))).status, 413);
    assert.equal((await (await upload(token, Buffer.alloc(10))).json()).success, true);
    await post('/__control/uploads/limit', { maxBytes: null });
    assert.equal((await (await upload(token, Buffer.alloc(11))).json()).success, true);
    const odd = await (await upload(token, Buffer.alloc(1), { messageType: 'Sticker' })).json();
    assert.equal(odd.success, false);
  });
});
