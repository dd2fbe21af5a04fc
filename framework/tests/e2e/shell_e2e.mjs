// Display test of the framework: the test shell under WebKitWebDriver.
//   node shell_e2e.mjs <test shell binary> <WebKitWebDriver>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, describe, it } from 'node:test';

import { Driver, waitFor } from './webdriver.mjs';

const [appBinary, driverBinary] = process.argv.slice(2);
assert.ok(appBinary && driverBinary, 'usage: shell_e2e.mjs <app> <WebKitWebDriver>');

// Pages of another origin: a frame and a top-level page that try to pass as the application.
const probeScript = `
(async () => {
  const results = { hasIpc: !!window.__LUMO_IPC__ };
  const ipc = window.__LUMO_IPC__;
  try { results.whoami = await ipc.invoke('whoami', { local: true, is_local_page: true }); }
  catch (e) { results.whoamiError = String(e); }
  try {
    const reply = await window.webkit.messageHandlers.lumoIpc.postMessage(
      JSON.stringify({ cmd: 'whoami', key: 'guessed-key', payload: {} }));
    results.forged = JSON.parse(reply).value;
  } catch (e) { results.forgedError = String(e); }
  try { results.parent = window.parent !== window && window.parent.__LUMO_IPC__ ? 'reachable' : 'none'; }
  catch (e) { results.parent = 'blocked'; }
  try { results.plugin = await ipc.invoke('plugin:probe|ping'); } catch (e) { results.plugin = 'refused: ' + e; }
  window.__results = results;
  if (window.parent !== window) window.parent.postMessage({ frame: results }, '*');
})();`;
const remotePages = {
  '/frame.html': ['text/html', `<!doctype html><script>${probeScript}</script>`],
  '/top.html': ['text/html', `<!doctype html><title>remote</title><script>${probeScript}</script>`],
  '/evil.js': ['text/javascript', 'window.__evil = true;'],
};

let server;
let port;
let driver;
let home;
let env;

const invokeScript = `
const [cmd, args, done] = arguments;
const payload = args && args.__bytes ? new Uint8Array(args.__bytes) : args;
window.__LUMO_IPC__.invoke(cmd, payload).then(
  (value) => done({ ok: true, value: value === undefined ? null : value }),
  (error) => done({ ok: false, error }));`;

function invoke(cmd, args) {
  return driver.executeAsync(invokeScript, [cmd, args ?? null]);
}

async function reports() {
  return (await invoke('reports')).value;
}

function runSecondLaunch(args, cwd) {
  return new Promise((resolve, reject) => {
    const child = spawn(appBinary, args, { cwd, env, stdio: ['ignore', 'inherit', 'inherit'] });
    child.on('error', reject);
    child.on('exit', (code, signal) => resolve({ code, signal }));
  });
}

before(async () => {
  server = http.createServer((request, response) => {
    const page = remotePages[new URL(request.url, 'http://x').pathname];
    if (!page) {
      response.writeHead(404).end();
      return;
    }
    response.writeHead(200, { 'content-type': page[0] }).end(page[1]);
  });
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
  home = mkdtempSync(path.join(tmpdir(), 'lumo-fw-e2e-'));
  env = {
    ...process.env,
    HOME: home,
    XDG_DATA_HOME: path.join(home, 'data'),
    XDG_CONFIG_HOME: path.join(home, 'config'),
    XDG_CACHE_HOME: path.join(home, 'cache'),
    XDG_STATE_HOME: path.join(home, 'state'),
  };
  driver = await Driver.start(driverBinary, appBinary, env);
  await waitFor(() => driver.execute('return window.__ready === true;'), 'the main page');
});

after(async () => {
  await driver?.stop();
  server?.close();
  if (home) rmSync(home, { recursive: true, force: true });
});

describe('the application page', () => {
  it('is served from the asset table and counts as the local page of "main"', async () => {
    assert.equal(await driver.currentUrl(), 'app://localhost/index.html');
    const answer = await invoke('whoami', { local: false });
    assert.deepEqual(answer.value, { window: 'main', webview: 'main', url: 'app://localhost/index.html', local: true });
  });

  it('gets results and rejections of sync and async commands', async () => {
    const cases = [
      { cmd: 'echo', args: { text: '你好', n: 1 }, expected: { ok: true, value: { text: '你好', n: 1 } } },
      { cmd: 'fail_sync', args: {}, expected: { ok: false, error: 'sync failure' } },
      { cmd: 'add_async', args: { a: 2, b: 3.5 }, expected: { ok: true, value: 5.5 } },
      {
        cmd: 'add_async',
        args: { a: 2 },
        expected: { ok: false, error: 'invalid args `b` for command `add_async`: command add_async missing required key b' },
      },
      { cmd: 'fail_async', args: {}, expected: { ok: false, error: { code: 'E_TEST', message: 'async failure' } } },
      { cmd: 'no_such_command', args: {}, expected: { ok: false, error: 'Command no_such_command not found' } },
      { cmd: 'Echo', args: {}, expected: { ok: false, error: 'Command Echo not found' } },
      { cmd: 'byte_count', args: { __bytes: [7, 8, 9] }, expected: { ok: true, value: { isBytes: true, count: 3, first: 7 } } },
      { cmd: 'byte_count', args: { x: 1 }, expected: { ok: true, value: { isBytes: false, count: 0, first: 0 } } },
      { cmd: 'plugin:probe|ping', args: {}, expected: { ok: true, value: 'pong' } },
      { cmd: 'plugin:probe|missing', args: {}, expected: { ok: false, error: 'Command plugin:probe|missing not found' } },
      { cmd: 'plugin:app|name', args: {}, expected: { ok: true, value: 'FrameworkShellTest' } },
      { cmd: 'plugin:app|version', args: {}, expected: { ok: true, value: '0.2.0' } },
    ];
    for (const { cmd, args, expected } of cases) {
      assert.deepEqual(await invoke(cmd, args), expected, cmd);
    }
  });

  it('is refused plugin commands its capability does not grant', async () => {
    const cases = ['plugin:window|destroy', 'plugin:dialog|open', 'plugin:nothing|here'];
    for (const cmd of cases) {
      const answer = await invoke(cmd, {});
      assert.equal(answer.ok, false, cmd);
      assert.equal(typeof answer.error, 'string', cmd);
      assert.notEqual(answer.error, `Command ${cmd} not found`, cmd);
    }
  });

  it('runs under the content security policy: own scripts load, another origin is blocked', async () => {
    await driver.execute(
      `for (const src of ['/ok.js', arguments[0]]) {
         const s = document.createElement('script'); s.src = src; document.head.appendChild(s);
       }`,
      [`http://127.0.0.1:${port}/evil.js`],
    );
    await waitFor(() => driver.execute('return window.__ok === true;'), 'the own script');
    const violations = await waitFor(
      () => driver.execute('return window.__violations.length ? window.__violations : null;'),
      'the violation report',
    );
    assert.ok(violations.some((v) => v.blocked.includes(`127.0.0.1:${port}`) && v.directive.startsWith('script-src')));
    assert.equal(await driver.execute('return window.__evil === undefined;'), true);
  });

  it('does not let a frame of another origin pass as the window page', async () => {
    await driver.execute(
      `const f = document.createElement('iframe'); f.src = arguments[0]; document.body.appendChild(f);`,
      [`http://127.0.0.1:${port}/frame.html`],
    );
    const [frame] = await waitFor(
      () => driver.execute('return window.__frameResults.length ? window.__frameResults : null;'),
      'the frame report',
    );
    assert.equal(frame.hasIpc, true);
    assert.equal(frame.whoami.local, false);
    assert.equal(frame.whoami.window, 'main');
    assert.equal(frame.forged.local, false);
    assert.equal(frame.parent, 'blocked');
    assert.match(frame.plugin, /^refused: /);
  });
});

describe('events', () => {
  it('reach only the web view they are emitted to', async () => {
    await waitFor(async () => (await reports()).some((r) => r.window === 'second' && r.what === 'listening'), 'second');
    assert.deepEqual(await invoke('emit_to', { target: 'second', event: 'ping', payload: 'to-second' }), {
      ok: true,
      value: null,
    });
    await waitFor(async () => (await reports()).some((r) => r.what === 'to-second' && r.window === 'second'), 'delivery');
    assert.deepEqual(await invoke('emit_to', { target: 'main', event: 'ping', payload: 'to-main' }), { ok: true, value: null });
    await waitFor(() => driver.execute('return window.__pings.includes("to-main");'), 'delivery to main');
    assert.deepEqual(await driver.execute('return window.__pings;'), ['to-main']);
    assert.equal((await reports()).some((r) => r.what === 'to-main'), false);
  });

  it('sent by a page through the event plugin reach their target', async () => {
    await driver.executeAsync(`const done = arguments[0]; window.__LUMO__.emitTo('second', 'ping', {n: 1}).then(done, done);`);
    await waitFor(async () => (await reports()).some((r) => r.window === 'second' && r.what?.n === 1), 'page emit');
  });
});

describe('windows and child web views', () => {
  it('resizes the window', async () => {
    assert.equal((await invoke('plugin:window|set_size', { value: { width: 500, height: 400 } })).ok, true);
    await waitFor(async () => {
      const size = (await invoke('plugin:window|inner_size', {})).value;
      return size.width === 500 && size.height === 400;
    }, 'the new size');
  });

  it('creates a child web view whose page is a local page of its own label', async () => {
    const created = await invoke('plugin:webview|create_webview', {
      windowLabel: 'main',
      options: { label: 'child-1', url: 'child.html', x: 10, y: 10, width: 120, height: 80 },
    });
    assert.deepEqual(created, { ok: true, value: null });
    const report = await waitFor(async () => (await reports()).find((r) => r.what === 'child-ready'), 'the child page');
    assert.deepEqual(report, { window: 'main', webview: 'child-1', url: 'app://localhost/child.html', local: true, what: 'child-ready' });
    const again = await invoke('plugin:webview|create_webview', {
      windowLabel: 'main',
      options: { label: 'child-1', url: 'child.html', x: 0, y: 0, width: 1, height: 1 },
    });
    assert.equal(again.ok, false);
    assert.equal((await invoke('plugin:webview|webview_close', { label: 'child-1' })).ok, true);
    await waitFor(async () => {
      const list = (await invoke('plugin:webview|get_all_webviews', {})).value;
      return !list.some((w) => w.label === 'child-1') && list.some((w) => w.label === 'second');
    }, 'the child to go');
  });
});

describe('a second launch', () => {
  it('hands its arguments and working directory to the running instance and exits', async () => {
    const cwd = mkdtempSync(path.join(tmpdir(), 'lumo-fw-cwd-'));
    const exit = await runSecondLaunch(['--from-second', 'fwtest://open/1'], cwd);
    assert.deepEqual(exit, { code: 0, signal: null });
    const launches = await waitFor(async () => {
      const list = (await invoke('second_launches')).value;
      return list.length ? list : null;
    }, 'the second launch');
    assert.equal(launches.length, 1);
    assert.deepEqual(launches[0].args.slice(1), ['--from-second', 'fwtest://open/1']);
    assert.equal(launches[0].cwd, cwd);
    await waitFor(() => driver.execute('return window.__deepLinks.length > 0;'), 'the deep link event');
    assert.deepEqual(await driver.execute('return window.__deepLinks;'), [['fwtest://open/1']]);
    assert.deepEqual((await invoke('plugin:deep-link|get_current')).value, ['fwtest://open/1']);
    rmSync(cwd, { recursive: true, force: true });
  });
});

describe('a top-level page of another origin', () => {
  it('is never the local page, and the application page is again after coming back', async () => {
    await driver.navigate(`http://127.0.0.1:${port}/top.html`);
    const results = await waitFor(() => driver.execute('return window.__results || null;'), 'the remote page');
    assert.equal(results.whoami.local, false);
    assert.equal(results.whoami.url, `http://127.0.0.1:${port}/top.html`);
    assert.match(results.plugin, /^refused: /);
    await driver.navigate('app://localhost/index.html');
    await waitFor(() => driver.execute('return window.__ready === true;'), 'the main page again');
    assert.equal((await invoke('whoami')).value.local, true);
  });
});
