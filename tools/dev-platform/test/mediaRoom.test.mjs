import { after, before, describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import { inflateSync } from 'node:zlib';
import { startDevPlatform } from '../src/app.mjs';
import { imageSizeOf } from '../src/handlers/uploads.mjs';
import { IMAGES_ROOM, MEDIA_ROOM } from '../src/mediaRoom.mjs';

let platform;
const control = (path, method = 'GET', body) =>
  fetch(`${platform.url}/__control/${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  }).then((r) => r.json());
const fixture = (name) => readFileSync(new URL(`../fixtures/media/${name}`, import.meta.url));

before(async () => {
  platform = await startDevPlatform({ port: 0 });
});
after(() => platform.close());

describe('the media room', () => {
  it('is added by its control only, with every seeded file served byte for byte at its address', async () => {
    const before = (await control('chat/rooms')).length;
    assert.equal((await control('chat/rooms')).some((room) => room.id === MEDIA_ROOM), false);
    const seeded = await control('media/room', 'POST', {});
    assert.deepEqual(seeded.rooms, [MEDIA_ROOM]);
    assert.equal((await control('chat/rooms')).length, before + 1);
    // seeding again replaces the room rather than adding a second one
    await control('media/room', 'POST', {});
    const rooms = await control('chat/rooms');
    assert.equal(rooms.filter((room) => room.id === MEDIA_ROOM).length, 1);

    const messages = platform.store.chat.messagesOf(MEDIA_ROOM);
    const byName = new Map(messages.filter((m) => m.content.name).map((m) => [m.content.name, m]));
    const expected = [
      ['photo.png', 'photo.png', 'Image'],
      ['photo.jpg', 'photo.jpg', 'Image'],
      ['clip.mp4', 'clip.mp4', 'Video'],
      ['tone.m4a', 'tone.m4a', 'Voice'],
      ['report.pdf', 'report.pdf', 'File'],
      ['minutes.docx', 'minutes.docx', 'File'],
      ['orders.xlsx', 'orders.xlsx', 'File'],
      ['orders.xls', 'orders.xls', 'File'],
      ['notes.txt', 'notes.txt', 'File'],
      ['../../escape.txt', 'escape.txt', 'File'],
    ];
    for (const [name, file, type] of expected) {
      const message = byName.get(name);
      assert.ok(message, `a message of ${name}`);
      assert.equal(message.type, type);
      const body = Buffer.from(await (await fetch(message.content.url)).arrayBuffer());
      assert.ok(body.equals(fixture(file)), `the bytes of ${name}`);
      assert.equal(message.content.size, body.length);
    }
    assert.ok(messages.some((m) => m.type === 'Text' && m.content.text.includes('https://www.example.com/catalog')));
    const card = messages.find((m) => m.type === 'Template');
    assert.deepEqual(
      card.content.actions.map((a) => a.type),
      ['url', 'pexo'],
    );
  });

  it('gives pictures their sizes and their thumbnails sizes read from the files', async () => {
    await control('media/room', 'POST', {});
    const png = platform.store.chat.messagesOf(MEDIA_ROOM).find((m) => m.content.name === 'photo.png').content;
    assert.deepEqual([png.width, png.height], [1200, 800]);
    assert.deepEqual([png.thumbnailWidth, png.thumbnailHeight], [300, 200]);
    const jpeg = platform.store.chat.messagesOf(MEDIA_ROOM).find((m) => m.content.name === 'photo.jpg').content;
    assert.deepEqual([jpeg.width, jpeg.height, jpeg.thumbnailWidth, jpeg.thumbnailHeight], [800, 600, 200, 150]);
  });

  it('adds a room of distinct pictures when asked for some', async () => {
    const seeded = await control('media/room', 'POST', { images: 30 });
    assert.deepEqual(seeded.rooms, [MEDIA_ROOM, IMAGES_ROOM]);
    assert.equal(seeded.pictures.length, 30);
    const pictures = platform.store.chat.messagesOf(IMAGES_ROOM);
    assert.equal(pictures.length, 30);
    const bodies = await Promise.all(pictures.map(async (m) => Buffer.from(await (await fetch(m.content.url)).arrayBuffer())));
    assert.equal(new Set(bodies.map((b) => b.toString('base64'))).size, 30, 'every picture differs');
    for (const body of bodies) assert.deepEqual(imageSizeOf(body), { width: 320, height: 240 });
    // a real picture: its image data inflates to 240 rows of 320 RGB pixels and a filter byte
    const idat = bodies[0].subarray(bodies[0].indexOf('IDAT') + 4, bodies[0].indexOf('IEND') - 8);
    assert.equal(inflateSync(idat).length, 240 * (320 * 3 + 1));
  });
});
