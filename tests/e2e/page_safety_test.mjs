// What pages of other origins, and bad messages, can do to the real application: a message
// nested too deep, a remote page in a mini-app child web view (commands, the application's
// origin, the clipboard), a link to another origin in the main window, a web process that dies.
//   node page_safety_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readdirSync, readFileSync, readlinkSync, renameSync, symlinkSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, appPids, installRecordingBrowser, pageServer, pickFileInSystemDialog, waitFor } from './app_driver.mjs';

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
  // held until the application has decided on that navigation
  await fetch('/gate/navigation-decided');
  await post({ step: 'after-navigation', url: location.href });
})();`;

// A page that saves a file the moment it loads: a link with `download` to bytes of its own.
const downloadScript = `
const link = document.createElement('a');
link.href = URL.createObjectURL(new Blob(['[Desktop Entry]'], { type: 'application/pdf' }));
link.download = 'report.pdf.desktop';
document.body.appendChild(link);
link.click();`;

const reports = [];
let server;
let port;
let app;

before(async () => {
  server = pageServer(
    (url) => {
      if (url.startsWith('/mini.html')) return `<!doctype html><title>mini</title><body><script>${miniAppScript}</script></body>`;
      if (url.startsWith('/download.html')) return `<!doctype html><title>download</title><body><script>${downloadScript}</script></body>`;
      return '<!doctype html><title>elsewhere</title>';
    },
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
     window.webkit.messageHandlers.lumoIpc.postMessage(deep).then((r) => done('resolved: ' + r), (e) => done(e.message));`,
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
  await waitFor(
    () => /\[navigation\] event=refused kind=navigation webview=pexo-child-1 origin=app:\/\/localhost/.test(log()),
    'the refused navigation in app.log',
  );
  server.openGate('navigation-decided');
  const moved = await waitFor(() => reports.find((r) => r.step === 'after-navigation'), 'the page after its navigation');
  assert.equal(moved.url, `http://127.0.0.1:${port}/mini.html`);
  const views = await app.value('plugin:webview|get_all_webviews', {});
  assert.equal(views.find((w) => w.label === 'pexo-child-1').url, `http://127.0.0.1:${port}/mini.html`);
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

// The web processes of the application: WebKitWebProcess among its process's descendants (in
// the sandbox they are children of bubblewrap).
function webProcesses() {
  const [appPid] = appPids(app.appBinary, app.home);
  const processes = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      processes.push({ pid: Number(entry), ppid, argv0 });
    } catch {
      // gone
    }
  }
  const ours = new Set([appPid]);
  for (let grown = true; grown; ) {
    grown = false;
    for (const { pid, ppid } of processes) {
      if (ours.has(ppid) && !ours.has(pid)) {
        ours.add(pid);
        grown = true;
      }
    }
  }
  return processes.filter(({ pid, argv0 }) => ours.has(pid) && argv0.endsWith('WebKitWebProcess')).map(({ pid }) => pid);
}

it('runs the pages in the web sandbox, where the application\'s files are not', async () => {
  assert.match(log(), /\[webview\] event=sandbox state=on/);
  const [appPid] = appPids(app.appBinary, app.home);
  const own = readdirSync(app.dataDir, { withFileTypes: true }).filter((entry) => entry.isFile());
  assert.ok(own.length > 0, 'the application keeps files in its data folder');
  const pids = webProcesses();
  assert.ok(pids.length > 0, 'the application has web processes');
  for (const pid of pids) {
    assert.notEqual(readlinkSync(`/proc/${pid}/ns/mnt`), readlinkSync(`/proc/${appPid}/ns/mnt`));
    for (const entry of own) assert.equal(existsSync(`/proc/${pid}/root${path.join(app.dataDir, entry.name)}`), false, entry.name);
  }
});

it('writes no download on its own: a child web view\'s is refused, the window\'s asks where', async () => {
  const created = await app.invoke('plugin:webview|create_webview', {
    windowLabel: 'main',
    options: { label: 'pexo-child-download', url: `http://127.0.0.1:${port}/download.html`, x: 0, y: 0, width: 300, height: 200 },
  });
  assert.deepEqual(created, { ok: true, value: null });
  await waitFor(() => log().includes('[download] event=refused webview=pexo-child-download ') || null, 'the refused download');
  assert.equal((await app.invoke('plugin:webview|webview_close', { label: 'pexo-child-download' })).ok, true);

  // The window's own page: the user is asked where.
  await app.driver.execute(downloadScript);
  await waitFor(() => log().includes('[download] event=asked webview=main ') || null, 'the save dialog');
  // The user closes the dialog: nothing is saved.
  await waitFor(() => {
    execFileSync('xdotool', ['key', 'Escape']);
    return log().includes('[download] event=declined webview=main') || null;
  }, 'the declined download', 300);
  const downloads = path.join(app.home, 'Downloads');
  assert.deepEqual(existsSync(downloads) ? readdirSync(downloads, { recursive: true }) : [], []);
});

it('reads only the media files the user chose, as they were chosen', async () => {
  const refused = { ok: false, error: '不支持的媒體文件：只能讀取使用者選取的文件' };
  const secret = path.join(app.home, 'secret.png');
  writeFileSync(secret, 'the user\'s secret');
  const holiday = path.join(app.home, 'holiday.png');
  symlinkSync(secret, holiday);
  assert.deepEqual(await app.invoke('read_media_file_for_upload', { path: holiday }), refused);
  assert.deepEqual(await app.invoke('read_media_file_for_upload', { path: secret }), refused);

  const photo = path.join(app.home, 'photo.png');
  writeFileSync(photo, 'photo bytes');
  assert.equal(await pickFileInSystemDialog(app, photo), photo);
  const read = await app.value('read_media_file_for_upload', { path: photo });
  assert.equal(read.name, 'photo.png');
  assert.equal(Buffer.from(read.base64, 'base64').toString(), 'photo bytes');
  // Another file put in its place after the pick is not the file chosen.
  writeFileSync(`${photo}.new`, 'other bytes');
  renameSync(`${photo}.new`, photo);
  assert.deepEqual(await app.invoke('read_media_file_for_upload', { path: photo }), refused);
});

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
