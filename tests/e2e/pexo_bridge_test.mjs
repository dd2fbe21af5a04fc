// The mini-app bridge in the real application: "main" listens to "pexo-bridge-request" and
// answers through "plugin:pexo-bridge|respond"; a mini-app child web view calls `LumoAPI` from a
// loopback page, and what it may not do is refused in the same run.
//   node pexo_bridge_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, pageServer, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: pexo_bridge_test.mjs <LumoDesktop>');

const LOG_MARK = `mini-app-log-${Date.now()}`;

const report = `const post = (what) => fetch('/report', { method: 'POST', body: JSON.stringify(what) });
const outcome = (promise) => promise.then((value) => ({ value }), (error) => ({ error: String(error) }));`;

// The mini-app: its answers, a frame of its own, the application's origin, then another origin.
const miniScript = (movedUrl) => `${report}
(async () => {
  const api = window.LumoAPI;
  await post({ step: 'activation', hasApi: !!api, phase: window.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__.phase });
  const user = await new Promise((resolve) => { api.listenonce('getUsero1', (_, payload) => resolve(payload)); api.getUser('o1'); });
  const custom = await api.request('custom', { a: 1 });
  const title = await api.changePexoTitle('T');
  await post({ step: 'answers', user, custom, title });

  // Main holds "held" until "release": the same callback id again meanwhile, and an answer to it
  // from this view itself. Requests run as separate tasks, so "heldKey" (which main answers once
  // it has seen "held") makes sure the first one is pending before the repeat goes out.
  const held = api.request('held', { n: 1 }, 'held-1');
  const heldKey = (await api.request('heldKey', null)).data.key;
  const again = await api.request('held', { n: 2 }, 'held-1');
  const childRespond = await outcome(window.__LUMO__.invoke('plugin:pexo-bridge|respond', { requestKey: heldKey, response: { code: 'from-child' } }));
  const released = await api.request('release', null);
  await post({ step: 'held', again, heldKey, childRespond, released, heldAnswer: await held });

  const framed = await new Promise((resolve) => {
    window.addEventListener('message', (event) => { if (event.data && event.data.frameReport) resolve(event.data.frameReport); });
    const frame = document.createElement('iframe');
    frame.src = '/frame.html';
    document.body.appendChild(frame);
  });
  await post({ step: 'frame', ...framed });

  location.href = 'app://localhost/index.html';
  // held until the application has decided on that navigation
  await fetch('/gate/app-origin-decided');
  const logged = await outcome(window.__LUMO__.invoke('log_frontend', { level: 'info', message: '${LOG_MARK}', timestamp: Date.now() }));
  const still = await api.request('custom', { b: 2 });
  await post({ step: 'after-app-origin', url: location.href, logged, still });
  location.href = '${movedUrl}';
})();`;

// A frame inside the mini-app calling the plugin itself.
const frameScript = `(async () => {
  const payload = { __lumoPexoBridge: true, type: 'request', callbackId: 'frame-1', method: 'custom', params: null };
  const invoked = await window.__LUMO__.invoke('plugin:pexo-bridge|request', { payload })
    .then((value) => ({ value }), (error) => ({ error: String(error) }));
  parent.postMessage({ frameReport: { frameHasApi: !!window.LumoAPI, invoked } }, '*');
})();`;

// The child web view after it moved to another origin.
const movedScript = `${report}
(async () => {
  const answer = await window.LumoAPI.request('custom', { c: 3 });
  await post({ step: 'moved', answer, lastError: window.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__.lastError });
})();`;

// A mini-app that floods the bridge: more requests than may wait for main (main holds every
// "held"), a method name of 2 MiB, one of 300 bytes.
const floodScript = `${report}
(async () => {
  const api = window.LumoAPI;
  const diagnostics = window.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__;
  const pending = [];
  for (let i = 0; i < 70; i += 1) pending.push(api.request('held', { i }, 'flood-' + i));
  const over = await Promise.all(pending.slice(64));
  const big = await api.request('m'.repeat(2 << 20), null);
  const bigError = diagnostics.lastError;
  const long = await api.request('m'.repeat(300), null);
  await post({ step: 'flood', over, big, bigError, long, longError: diagnostics.lastError });
})();`;

const reports = [];
const servers = [];
let port;
let miniServer;
let movedPort;
let app;

function serve(pages) {
  const server = pageServer((url) => {
    const name = new URL(url, 'http://x').pathname;
    return pages[name] ? `<!doctype html><title>${name}</title><body><script>${pages[name]()}</script></body>` : null;
  }, reports);
  servers.push(server);
  return server;
}

const reported = (step) => waitFor(() => reports.find((r) => r.step === step), `the report "${step}"`);

before(async () => {
  const moved = serve({ '/moved.html': () => movedScript });
  // Every interface: "localhost" may resolve to either loopback address.
  await new Promise((resolve) => moved.listen(0, resolve));
  movedPort = moved.address().port;
  const mini = serve({
    '/mini.html': () => miniScript(`http://localhost:${movedPort}/moved.html?__lumo_pexo_bridge=1`),
    '/frame.html': () => frameScript,
    '/flood.html': () => floodScript,
  });
  miniServer = mini;
  await new Promise((resolve) => mini.listen(0, '127.0.0.1', resolve));
  port = mini.address().port;
  app = await LumoApp.start(appBinary);
});

after(async () => {
  await app?.stop();
  for (const server of servers) server.close();
});

const appLog = () => {
  const file = path.join(app.logDir, 'app.log');
  return existsSync(file) ? readFileSync(file, 'utf8') : '';
};

it('gives the main page the diagnostics record and no LumoAPI', async () => {
  const seen = await app.driver.execute(
    'return { api: typeof window.LumoAPI, diagnostics: window.__LUMO_PEXO_BRIDGE_DIAGNOSTICS__ };',
  );
  assert.equal(seen.api, 'undefined');
  assert.equal(seen.diagnostics.phase, 'injected');
  assert.equal(seen.diagnostics.hasPublicApi, true);
  assert.equal(seen.diagnostics.hasInvoke, true);
  assert.equal(seen.diagnostics.hasTransformCallback, false);
});

it('lets a page framed in main post its requests to main', async () => {
  const posted = await app.driver.executeAsync(`const done = arguments[0];
    window.addEventListener('message', function once(event) {
      if (!event.data || event.data.__lumoPexoBridge !== true) return;
      window.removeEventListener('message', once);
      done({ fromFrame: event.source === frame.contentWindow, data: event.data });
    });
    const frame = document.createElement('iframe');
    frame.srcdoc = '<!doctype html><body>mini</body>';
    frame.style.display = 'none';
    frame.onload = () => frame.contentWindow.LumoAPI.request('getUser', { openId: 'o2' }, 'framed-1');
    document.body.appendChild(frame);`);
  assert.deepEqual(posted, {
    fromFrame: true,
    data: { __lumoPexoBridge: true, type: 'request', callbackId: 'framed-1', method: 'getUser', params: { openId: 'o2' } },
  });
});

it('carries a mini-app child web view\'s requests to main and main\'s answers back', async () => {
  const listening = await app.driver.executeAsync(`const done = arguments[0];
    window.__bridgeSeen = [];
    window.__bridgeResponds = [];
    const respond = (requestKey, response) => window.__LUMO__.invoke('plugin:pexo-bridge|respond', { requestKey, response })
      .then((v) => window.__bridgeResponds.push({ value: v }), (e) => window.__bridgeResponds.push({ error: String(e) }));
    window.__LUMO__.listen('pexo-bridge-request', (event) => {
      const envelope = event.payload;
      const method = envelope.payload.method;
      window.__bridgeSeen.push(JSON.stringify(envelope));
      if (method === 'held') {
        window.__heldKeys = [...(window.__heldKeys || []), envelope.requestKey];
        return;
      }
      if (method === 'heldKey') {
        const answer = () =>
          window.__heldKeys?.length
            ? respond(envelope.requestKey, { code: 'Pexo.OK', data: { key: window.__heldKeys[0] } })
            : setTimeout(answer, 10);
        answer();
        return;
      }
      if (method === 'release') respond(window.__heldKeys[0], { code: 'Pexo.OK', data: { released: true } });
      respond(envelope.requestKey, { code: 'Pexo.OK', data: { method, params: envelope.payload.params } });
    }).then(() => done(true), (error) => done(String(error)));`);
  assert.equal(listening, true);

  const created = await app.invoke('plugin:webview|create_webview', {
    windowLabel: 'main',
    options: { label: 'pexo-child-demo', url: `http://127.0.0.1:${port}/mini.html?__lumo_pexo_bridge=1`, x: 0, y: 0, width: 320, height: 240 },
  });
  assert.deepEqual(created, { ok: true, value: null });

  assert.deepEqual(await reported('activation'), { step: 'activation', hasApi: true, phase: 'injected' });
  const answers = await reported('answers');
  assert.deepEqual(answers.user, { code: 'Pexo.OK', data: { method: 'getUser', params: { openId: 'o1', scopeId: '' } } });
  assert.deepEqual(answers.custom, { code: 'Pexo.OK', data: { method: 'custom', params: { a: 1 } } });
  assert.deepEqual(answers.title, { code: 'Pexo.OK', data: { method: 'changePexoTitle', params: { title: 'T' } } });

  const seen = (await app.driver.execute('return window.__bridgeSeen;')).slice(0, 3);
  assert.equal(seen.length, 3);
  const first = JSON.parse(seen[0]);
  assert.match(first.requestKey, /^pexo-child-demo:getUser-\d+-1:\d+$/);
  assert.equal(
    seen[0],
    JSON.stringify({
      sourceLabel: 'pexo-child-demo',
      requestKey: first.requestKey,
      payload: { __lumoPexoBridge: true, type: 'request', callbackId: first.payload.callbackId, method: 'getUser', params: { openId: 'o1', scopeId: '' } },
    }),
  );
  const sequence = seen.map((text) => Number(JSON.parse(text).requestKey.split(':').pop()));
  assert.deepEqual(sequence, [sequence[0], sequence[0] + 1, sequence[0] + 2]);
  assert.deepEqual((await app.driver.execute('return window.__bridgeResponds;')).slice(0, 3), [{ value: null }, { value: null }, { value: null }]);
});

it('answers a callback id still pending at once, keeps the first request, and takes no answer from the child', async () => {
  const held = await reported('held');
  assert.deepEqual(held.again, { code: 'Pexo.RequestFailed', msg: 'PEXO bridge callback id is already pending: held-1' });
  assert.match(held.heldKey, /^pexo-child-demo:held-1:\d+$/);
  assert.match(held.childRespond.error, /^plugin:pexo-bridge\|respond not allowed on webview "pexo-child-demo" .*\(needs pexo-bridge:allow-respond\)$/);
  assert.deepEqual(held.released, { code: 'Pexo.OK', data: { method: 'release', params: null } });
  // The refused answer left the request pending: main's answer reached the first caller.
  assert.deepEqual(held.heldAnswer, { code: 'Pexo.OK', data: { released: true } });
  // The duplicate never left the child.
  assert.deepEqual(await app.driver.execute('return window.__heldKeys;'), [held.heldKey]);
});

it('refuses a frame of the child, the application\'s commands, and the child once it moved away', async () => {
  const framed = await reported('frame');
  assert.equal(framed.frameHasApi, true);
  assert.equal(framed.invoked.error, 'PEXO bridge request source is not allowed');

  await waitFor(
    () => /\[navigation\] event=refused kind=navigation webview=pexo-child-demo origin=app:\/\/localhost/.test(appLog()),
    'the refused navigation in app.log',
  );
  miniServer.openGate('app-origin-decided');
  const afterAppOrigin = await reported('after-app-origin');
  assert.equal(afterAppOrigin.url, `http://127.0.0.1:${port}/mini.html?__lumo_pexo_bridge=1`);
  assert.deepEqual(afterAppOrigin.logged, { error: 'Command log_frontend not allowed by ACL' });
  assert.ok(!appLog().includes(LOG_MARK), 'the refused log line is not in app.log');
  assert.deepEqual(afterAppOrigin.still, { code: 'Pexo.OK', data: { method: 'custom', params: { b: 2 } } });

  const moved = await reported('moved');
  assert.deepEqual(moved.answer, { code: 'Pexo.BridgeUnavailable', msg: 'PEXO native bridge request failed' });
  assert.equal(moved.lastError, 'PEXO bridge request source is not allowed');
  // Main saw nothing of the refused requests.
  const seen = await app.driver.execute('return window.__bridgeSeen.map((text) => JSON.parse(text).payload.params);');
  assert.equal(seen.length, 7);
  assert.deepEqual(seen.slice(0, 3), [{ openId: 'o1', scopeId: '' }, { a: 1 }, { title: 'T' }]);
  // "held" and "heldKey" go out together, so main may see them in either order.
  assert.deepEqual(seen.slice(3, 5).map((params) => JSON.stringify(params)).sort(), ['null', '{"n":1}']);
  assert.deepEqual(seen.slice(5), [null, { b: 2 }]);
});

it('bounds what one mini-app may ask of main, and main goes on answering', async () => {
  const created = await app.invoke('plugin:webview|create_webview', {
    windowLabel: 'main',
    options: { label: 'pexo-child-flood', url: `http://127.0.0.1:${port}/flood.html?__lumo_pexo_bridge=1`, x: 0, y: 0, width: 320, height: 240 },
  });
  assert.deepEqual(created, { ok: true, value: null });
  const flood = await reported('flood');
  // 64 wait for main; the six beyond are answered at once.
  assert.deepEqual(flood.over, Array(6).fill({ code: 'Pexo.RequestFailed', msg: 'Too many pending PEXO bridge requests: held' }));
  assert.notEqual(flood.big.code, 'Pexo.OK');
  assert.match(flood.bigError, /^IPC message refused: JSON text of \d+ bytes is over the limit of 1048576 bytes$/);
  assert.notEqual(flood.long.code, 'Pexo.OK');
  assert.equal(flood.longError, 'Invalid PEXO bridge request');
  const held = await app.driver.execute("return window.__heldKeys.filter((key) => key.startsWith('pexo-child-flood:')).length;");
  assert.equal(held, 64);
  assert.equal(await app.value('plugin:app|version', {}), '5.1.16');
  assert.equal((await app.invoke('plugin:webview|webview_close', { label: 'pexo-child-flood' })).ok, true);
});
