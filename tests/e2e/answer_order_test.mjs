// The records the application's commands answer, as the main window's page receives them: the
// keys of each record arrive in the order the record declares, not sorted.
//   node answer_order_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, pickFileInSystemDialog } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: answer_order_test.mjs <LumoDesktop>');

const PNG_1x1 = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mP8z8DwHwAFBQIAX8jx0gAAAABJRU5ErkJggg==',
  'base64',
);

let app;
let server;
let base;
before(async () => {
  // A loopback server with one file and one JSON answer whose headers are not in sorted order.
  server = http.createServer((req, res) => {
    if (req.url === '/file/note.txt') {
      res.writeHead(200, {
        'content-type': 'text/plain',
        'content-disposition': 'attachment; filename="note.txt"',
      });
      res.end('hello');
      return;
    }
    res.writeHead(200, {
      'x-zulu': '1',
      'content-type': 'application/json',
      'x-alpha': '2',
    });
    res.end('{"z":1,"a":2}');
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  base = `http://127.0.0.1:${server.address().port}`;
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  server?.close();
});

// The keys of the answer, read from the JSON text the page holds, at the top level and under
// `nested` (a key of the answer whose value is a record too).
async function keysOf(cmd, args, nested) {
  const value = JSON.parse(await app.json(cmd, args));
  return nested ? Object.keys(value[nested]) : Object.keys(value);
}

it('answers every record with its keys in declaration order', async () => {
  const media = path.join(app.home, 'photo.png');
  writeFileSync(media, PNG_1x1);
  // The page reads only a file the user chose.
  assert.equal(await pickFileInSystemDialog(app, media), media);
  const cases = [
    {
      cmd: 'get_desktop_device_info',
      args: {},
      keys: ['deviceName', 'deviceType', 'osType', 'uniqueId'],
    },
    {
      cmd: 'get_main_window_content_layout_inset',
      args: {},
      keys: ['top', 'right', 'bottom', 'left'],
    },
    {
      cmd: 'http_request',
      args: { request: { url: `${base}/json`, method: 'GET' } },
      keys: ['status', 'statusText', 'headers', 'body'],
    },
    {
      cmd: 'read_media_file_for_upload',
      args: { path: media },
      keys: ['name', 'mimeType', 'size', 'extension', 'base64'],
    },
    {
      cmd: 'download_attachment_to_downloads',
      args: { url: `${base}/file/note.txt`, fileName: 'copy.txt' },
      keys: ['path', 'fileName'],
    },
  ];
  for (const { cmd, args, keys } of cases) assert.deepEqual(await keysOf(cmd, args), keys, cmd);
});

it('keeps the keys of records that are sorted by rule in byte order', async () => {
  // Response header names and database rows are sorted by name.
  const headers = await keysOf(
    'http_request',
    { request: { url: `${base}/json`, method: 'GET' } },
    'headers',
  );
  assert.deepEqual(
    headers.filter((name) => name.startsWith('x-') || name === 'content-type'),
    ['content-type', 'x-alpha', 'x-zulu'],
  );
  await app.dataLayerReady();
  assert.deepEqual(
    await keysOf('db_query_one', {
      sql: 'SELECT 1 AS zeta, 2 AS Beta, 3 AS alpha',
      params: [],
    }),
    ['Beta', 'alpha', 'zeta'],
  );
});
