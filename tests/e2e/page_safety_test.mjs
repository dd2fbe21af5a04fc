// What pages of other origins, and bad messages, can do to the real application: a message
// nested too deep, a remote page in a mini-app child web view (commands, the application's
// origin, the clipboard), a link to another origin in the main window, a web process that dies.
//   node page_safety_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, appPids, installRecordingBrowser, pageServer, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: page_safety_test.mjs <LumoDesktop>');

// The mini-app page: it tries the application's commands, the clipboard and the application's
// origin, and posts what it saw back to this server.
const miniAppScript = `
const post = (what) => fetch('/report', { method: 'POST', body: JSON.stringify(what) });
(async () => {
  const out = { url: location.href, hasIpc: !!window.__LUMO__ };
  out.dbQuery = await window.__LUMO__.invoke('db_query', { sql: 'select 1', params: [] })
    .then((v) => ({ ok: v }), (e) => ({ error: String(e) }));
  const area = document.createElement('textarea');
  document.body.appendChild(area);
  area.focus();
  out.pasted = document.execCommand('paste');
  out.pastedText = area.value;
  out.readText = await navigator.clipboard.readText().then((t) => 'read: ' + t, (e) => 'refused: ' + e.name);
  await post({ step: 'probe', ...out });
  location.href = 'app://localhost/index.html';
  await new Promise((r) => setTimeout(r, 2000));
  await post({ step: 'after-navigation', url: location.href });
})();`;

const reports = [];
let server;
let port;
let app;

before(async () => {
  server = pageServer(
    (url) =>
      url.startsWith('/mini.html')
        ? `<!doctype html><title>mini</title><body><script>${miniAppScript}</script></body>`
        : '<!doctype html><title>elsewhere</title>',
    reports,
  );
  await new Promise((resolve) => server.listen(0, '127.0.0.1', resolve));
  port = server.address().port;
  app = await LumoApp.start(appBinary);
});

after(async () => {
  await app?.stop();
  server?.close();
});

const log = () => {
  const file = path.join(app.logDir, 'app.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

it('refuses a message nested too deep and goes on answering', async () => {
  const reply = await app.driver.executeAsync(
    `const done = arguments[0];
     const deep = '{"cmd":"db_query","payload":' + '['.repeat(70000) + ']'.repeat(70000) + '}';
     window.webkit.messageHandlers.lumoIpc.postMessage(deep).then(done, (e) => done('failed: ' + e));`,
  );
  assert.deepEqual(JSON.parse(reply), { ok: false, error: 'IPC message refused: JSON nested deeper than 128 levels' });
  assert.deepEqual(await app.value('db_query', { sql: 'select 1 as one', params: [] }), [{ one: 1 }]);
});

it('gives a mini-app child web view none of the application: commands, clipboard, origin', async () => {
  const secret = `secret-${Date.now()}`;
  assert.equal((await app.invoke('share_text', { title: 't', text: secret })).ok, true);
  const created = await app.invoke('plugin:webview|create_webview', {
    windowLabel: 'main',
    options: { label: 'pexo-child-1', url: `http://127.0.0.1:${port}/mini.html`, x: 0, y: 0, width: 300, height: 200 },
  });
  assert.deepEqual(created, { ok: true, value: null });
  const probe = await waitFor(() => reports.find((r) => r.step === 'probe'), 'the mini-app page');
  assert.equal(probe.hasIpc, true);
  assert.deepEqual(probe.dbQuery, { error: 'Command db_query not allowed by ACL' });
  assert.equal(probe.pasted, false);
  assert.equal(probe.pastedText, '');
  assert.match(probe.readText, /^refused: /);
  const moved = await waitFor(() => reports.find((r) => r.step === 'after-navigation'), 'the page after its navigation');
  assert.equal(moved.url, `http://127.0.0.1:${port}/mini.html`);
  const views = await app.value('plugin:webview|get_all_webviews', {});
  assert.equal(views.find((w) => w.label === 'pexo-child-1').url, `http://127.0.0.1:${port}/mini.html`);
  assert.match(log(), /\[navigation\] event=refused kind=navigation webview=pexo-child-1 origin=app:\/\/localhost/);
  assert.equal((await app.invoke('plugin:webview|webview_close', { label: 'pexo-child-1' })).ok, true);
});

it('opens a link to another origin with the desktop opener and keeps its own page', async () => {
  // The desktop's default browser for this HOME writes down what it opens.
  const openedFile = installRecordingBrowser(app.home);

  const before = await app.driver.currentUrl();
  const target = `http://127.0.0.1:${port}/elsewhere.html?q=1`;
  await app.driver.execute(
    'const a = document.createElement("a"); a.href = arguments[0]; document.body.appendChild(a); a.click();',
    [target],
  );
  await waitFor(() => existsSync(openedFile) && readFileSync(openedFile, 'utf8').includes(target), 'the desktop opener', 200);
  assert.equal(await app.driver.currentUrl(), before);
  assert.deepEqual(await app.value('db_query', { sql: 'select 2 as two', params: [] }), [{ two: 2 }]);
});

// The web processes of the application (WebKitWebProcess children of its process).
function webProcesses() {
  const [appPid] = appPids(app.appBinary, app.home);
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      if (ppid === appPid && argv0.endsWith('WebKitWebProcess')) pids.push(Number(entry));
    } catch {
      // gone
    }
  }
  return pids;
}

it('reloads the page of a web process that dies, and logs it', async () => {
  // The automation session ends with the web process; the front end's own start-up line (it
  // reaches the log through log_frontend, a command only the local page may call) tells that
  // the page came back and talks to the shell again.
  const starts = () => log().split('] [Bootstrap] ').length - 1;
  await waitFor(() => starts() > 0, 'the front end start line');
  const before = starts();
  const victims = webProcesses();
  assert.ok(victims.length > 0, 'the application has web processes');
  for (const pid of victims) process.kill(pid, 'SIGKILL');
  await waitFor(() => log().includes('[webview] event=web_process_terminated webview=main reason=crashed'), 'the log line');
  await waitFor(() => starts() > before, 'the front end starting again', 300);
  assert.deepEqual(appPids(app.appBinary, app.home).length, 1, 'the application is still running');
});
