// Display test of the framework: the test shell under WebKitWebDriver.
//   node shell_e2e.mjs <test shell binary> <WebKitWebDriver>
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { chmodSync, existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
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
    // an answer comes back as the text of the reply's rejection, as the bridge reads it
    const reply = await window.webkit.messageHandlers.lumoIpc.postMessage(
      JSON.stringify({ cmd: 'whoami', key: 'guessed-key', payload: {} })).catch((e) => e.message);
    results.forged = JSON.parse(reply).value;
  } catch (e) { results.forgedError = String(e); }
  try { results.parent = window.parent !== window && window.parent.__LUMO_IPC__ ? 'reachable' : 'none'; }
  catch (e) { results.parent = 'blocked'; }
  try { results.plugin = await ipc.invoke('plugin:probe|ping'); } catch (e) { results.plugin = 'refused: ' + e; }
  window.__results = results;
  if (window.parent !== window) window.parent.postMessage({ frame: results }, '*');
})();`;
// A remote top page in a child web view (a mini-app): it watches for the frame key through
// hooks on Object.prototype, calls what its capability grants, holds a frame of its own origin,
// and then tries two navigations that must not take it anywhere: a download that never
// commits, and the application's origin. Everything it sees goes to the "report" command.
const remoteTopScript = `
const seen = [];
Object.defineProperty(Object.prototype, 'key', {
  configurable: true,
  set(value) { seen.push('setter:' + String(value)); },
  get() { return undefined; },
});
Object.prototype.toJSON = function () {
  for (const k of Object.keys(this)) if (typeof this[k] === 'string') seen.push(this[k]);
  return this;
};
const ipc = window.__LUMO_IPC__;
const report = (what) => ipc.invoke('report', { what });
// Waits until the test opens the gate of that name (through the application, not a network load,
// which a load turned into a download would cancel).
const passGate = (name) => ipc.invoke('pass_gate', { name });
const ping = () => ipc.invoke('plugin:probe|ping', {}).catch((e) => 'refused: ' + e);
(async () => {
  const whoami = await ipc.invoke('whoami', {});
  const first = await ping();
  const keyLike = seen.filter((v) => /[0-9a-f]{48}/.test(v) || v.startsWith('setter:'));
  await report({ step: 'top', whoami, ping: first, keyLike });
  const frame = document.createElement('iframe');
  frame.src = '/remote-frame.html';
  document.body.appendChild(frame);
  // Each gate opens once the test has seen the application do what the step before asked.
  await passGate('frame-reported');
  const link = document.createElement('a');
  link.href = '/file.zip';
  document.body.appendChild(link);
  link.click();
  await passGate('download-refused');
  await report({ step: 'after-download', ping: await ping() });
  location.href = 'app://localhost/index.html';
  await passGate('navigation-refused');
  await report({ step: 'after-app-navigation', url: location.href, ping: await ping() });
})().catch((error) => report({ step: 'failed', error: String(error) }));`;
const remoteFrameScript = `
(async () => {
  const ipc = window.__LUMO_IPC__;
  const ping = await ipc.invoke('plugin:probe|ping', {}).catch((e) => 'refused: ' + e);
  const whoami = await ipc.invoke('whoami', {});
  await ipc.invoke('report', { what: { step: 'frame', ping, whoami } });
})();`;
const remotePages = {
  '/frame.html': ['text/html', `<!doctype html><script>${probeScript}</script>`],
  '/top.html': ['text/html', `<!doctype html><title>remote</title><script>${probeScript}</script>`],
  '/remote.html': ['text/html', `<!doctype html><title>mini</title><body><script>${remoteTopScript}</script></body>`],
  '/remote-frame.html': ['text/html', `<!doctype html><script>${remoteFrameScript}</script>`],
  '/file.zip': ['application/zip', 'PK\x05\x06' + '\0'.repeat(18)],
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

// Lets a page waiting at the gate `name` go on.
async function openGate(name) {
  assert.deepEqual(await invoke('open_gate', { name }), { ok: true, value: null });
}

// Waits for a line of the framework's own log that `pattern` matches.
function frameworkLogged(pattern, what) {
  return waitFor(async () => (await invoke('framework_log')).value.some((line) => pattern.test(line)), what);
}

// The desktop's default web browser for this HOME: a script that writes down what it opens.
let openedFile;
function installFakeBrowser(dir, environment) {
  openedFile = path.join(dir, 'opened.txt');
  const script = path.join(dir, 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`);
  chmodSync(script, 0o755);
  const applications = path.join(environment.XDG_DATA_HOME, 'applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, 'fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  mkdirSync(environment.XDG_CONFIG_HOME, { recursive: true });
  writeFileSync(
    path.join(environment.XDG_CONFIG_HOME, 'mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n',
  );
}
function opened() {
  return existsSync(openedFile) ? readFileSync(openedFile, 'utf8').split('\n').filter(Boolean) : [];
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
    const headers = { 'content-type': page[0] };
    if (page[0] === 'application/zip') headers['content-disposition'] = 'attachment; filename="file.zip"';
    response.writeHead(200, headers).end(page[1]);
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
  installFakeBrowser(home, env);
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
    assert.deepEqual(answer.value, { window: 'main', webview: 'main', url: 'app://localhost/index.html', local: true, top: true });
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
    assert.deepEqual(report, { window: 'main', webview: 'child-1', url: 'app://localhost/child.html', local: true, top: true, what: 'child-ready' });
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

describe('a window created hidden', () => {
  it('gets its page only after the first window\'s page has loaded, and without being shown', async () => {
    const hidden = await waitFor(async () => {
      const list = await reports();
      const at = list.findIndex((r) => r.window === 'hidden' && r.what === 'hidden-page');
      return at >= 0 ? { at, list } : null;
    }, 'the hidden page');
    const mainLoaded = hidden.list.findIndex((r) => r.window === 'main' && r.what === 'main-loaded');
    assert.ok(mainLoaded >= 0 && mainLoaded < hidden.at, JSON.stringify(hidden.list));
    assert.deepEqual(await invoke('plugin:window|is_visible', { label: 'hidden' }), { ok: true, value: false });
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

describe('messages over the bounds', () => {
  it('are refused with a reason, and the application goes on answering', async () => {
    const reply = await driver.executeAsync(
      `const done = arguments[0];
       const deep = '{"cmd":"whoami","payload":' + '['.repeat(70000) + ']'.repeat(70000) + '}';
       window.webkit.messageHandlers.lumoIpc.postMessage(deep).then((r) => done('resolved: ' + r), (e) => done(e.message));`,
    );
    assert.deepEqual(JSON.parse(reply), { ok: false, error: 'IPC message refused: JSON nested deeper than 128 levels' });
    assert.equal((await invoke('whoami')).value.local, true);
  });
});

describe('framework events', () => {
  it('cannot be emitted by a page', async () => {
    const answer = await invoke('plugin:event|emit', { event: 'deep-link://new-url', payload: ['fwtest://forged'] });
    assert.deepEqual(answer, { ok: false, error: 'event `deep-link://new-url` is reserved: pages may not emit it' });
    assert.equal((await invoke('plugin:deep-link|get_current')).value?.includes('fwtest://forged') ?? false, false);
  });
});

describe('a remote page in a child web view', () => {
  it('calls what its capability grants from its top document only, and never reaches the key', async () => {
    const created = await invoke('plugin:webview|create_webview', {
      windowLabel: 'main',
      options: { label: 'remote-1', url: `http://127.0.0.1:${port}/remote.html`, x: 0, y: 0, width: 200, height: 150 },
    });
    assert.deepEqual(created, { ok: true, value: null });
    const step = (name) => async () => (await reports()).find((r) => r.webview === 'remote-1' && r.what?.step === name)?.what;
    const top = await waitFor(step('top'), 'the remote top page');
    assert.deepEqual(top.whoami, { window: 'main', webview: 'remote-1', url: `http://127.0.0.1:${port}/remote.html`, local: false, top: true });
    assert.equal(top.ping, 'pong');
    assert.deepEqual(top.keyLike, []);
    const frame = await waitFor(step('frame'), 'the frame inside it');
    assert.match(frame.ping, /^refused: plugin:probe\|ping not allowed on a frame of webview "remote-1"/);
    assert.equal(frame.whoami.top, false);
    await openGate('frame-reported');
  });

  it('keeps its commands when a link turns into a download, and never loads the application', async () => {
    const step = (name) => async () => (await reports()).find((r) => r.webview === 'remote-1' && r.what?.step === name)?.what;
    await frameworkLogged(/^\[download\] event=refused webview=remote-1 /, 'the refused download');
    await openGate('download-refused');
    const download = await waitFor(step('after-download'), 'the page after the download link').catch(async (error) => {
      throw new Error(`${error.message}; reports ${JSON.stringify(await reports())}`);
    });
    assert.equal(download.ping, 'pong');
    await frameworkLogged(
      /^\[navigation\] event=refused kind=navigation webview=remote-1 origin=app:\/\/localhost$/,
      'the refused navigation to the application origin',
    );
    await openGate('navigation-refused');
    const after = await waitFor(step('after-app-navigation'), 'the page after trying the application origin');
    assert.equal(after.url, `http://127.0.0.1:${port}/remote.html`);
    assert.equal(after.ping, 'pong');
    const list = (await invoke('plugin:webview|get_all_webviews', {})).value;
    assert.equal(list.find((w) => w.label === 'remote-1').url, `http://127.0.0.1:${port}/remote.html`);
    assert.equal((await invoke('plugin:webview|webview_close', { label: 'remote-1' })).ok, true);
  });
});

describe('the application window', () => {
  it('sends a link to another origin to the desktop opener and stays on its page', async () => {
    const target = `http://127.0.0.1:${port}/top.html?from=link`;
    await driver.execute(
      `const a = document.createElement('a'); a.href = arguments[0]; document.body.appendChild(a); a.click();`,
      [target],
    );
    await waitFor(() => opened().includes(target), 'the desktop opener', 200);
    assert.equal(await driver.currentUrl(), 'app://localhost/index.html');
    assert.equal(await driver.execute('return window.__ready === true;'), true);
    assert.equal((await invoke('whoami')).value.local, true);

    // A link that asks for a new window, clicked by the user.
    const popup = `http://127.0.0.1:${port}/top.html?from=new-window`;
    await driver.execute(
      `const a = document.createElement('a'); a.id = 'popup'; a.href = arguments[0]; a.target = '_blank';
       a.textContent = 'open'; a.style = 'position:fixed;left:0;top:0;font-size:40px';
       document.body.appendChild(a);`,
      [popup],
    );
    await driver.click('#popup');
    await waitFor(() => opened().includes(popup), 'the desktop opener for a new window', 200);
    assert.equal((await invoke('whoami')).value.local, true);
  });
});
