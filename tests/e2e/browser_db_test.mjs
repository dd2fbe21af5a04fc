// The built pages in headless Chromium, outside the desktop shell: the front end keeps its
// database in the browser, and the data profile lands in IndexedDB "lumo".
//   node browser_db_test.mjs <front-end dist dir> <frontend source dir>
import assert from 'node:assert/strict';
import { readFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { waitFor } from './app_driver.mjs';

const [distDir, frontendDir] = process.argv.slice(2);
assert.ok(distDir && frontendDir, 'usage: browser_db_test.mjs <dist> <frontend>');
const require = createRequire(path.join(frontendDir, 'package.json'));
const { chromium } = require('playwright-core');
const initSqlJs = require('sql.js');

const TYPES = { '.html': 'text/html', '.js': 'text/javascript', '.css': 'text/css', '.wasm': 'application/wasm', '.svg': 'image/svg+xml', '.png': 'image/png' };

let server;
let browser;
let origin;
before(async () => {
  server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(distDir, pathname === '/' ? 'index.html' : pathname);
    if (!file.startsWith(path.resolve(distDir))) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response.writeHead(200, { 'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream' }).end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-background-networking', '--disable-component-update', '--disable-sync'],
  });
});
after(async () => {
  await browser?.close();
  server?.close();
});

// The stored SQLite file of IndexedDB `name`, as an array of bytes, or null. A database that
// does not exist yet is not created (the upgrade is aborted), and the connection is closed, so
// the page's own upgrade is never blocked.
const readStoredFile = (name) =>
  new Promise((resolve) => {
    const request = indexedDB.open(name);
    request.onupgradeneeded = () => request.transaction.abort();
    request.onerror = () => resolve(null);
    request.onsuccess = () => {
      const db = request.result;
      if (!db.objectStoreNames.contains('database')) {
        db.close();
        return resolve(null);
      }
      const get = db.transaction('database').objectStore('database').get('data');
      get.onsuccess = () => {
        db.close();
        resolve(get.result ? Array.from(get.result) : null);
      };
      get.onerror = () => {
        db.close();
        resolve(null);
      };
    };
  });

it('stores the data profile in the IndexedDB database "lumo"', async () => {
  const page = await browser.newPage();
  const problems = [];
  page.on('pageerror', (error) => problems.push(String(error)));
  await page.goto(`${origin}/index.html`);
  const bytes = await waitFor(() => page.evaluate(readStoredFile, 'lumo'), 'the database saved in IndexedDB "lumo"', 200).catch(
    (error) => assert.fail(`${error.message} (${problems.join('; ')})`),
  );
  const SQL = await initSqlJs();
  const db = new SQL.Database(Uint8Array.from(bytes));
  assert.deepEqual(db.exec("SELECT value FROM user_config WHERE key = 'data_profile'")[0]?.values, [['real']]);
  const tables = db.exec("SELECT COUNT(*) FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'")[0]?.values[0][0];
  assert.equal(tables, 40);
  db.close();
});
