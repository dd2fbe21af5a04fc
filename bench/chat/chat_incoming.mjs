// Incoming messages in the real application: the demo secretary signed in, one room of the list
// opened in a chat window by a click on its row, as a user has the conversation open; the dev
// platform (in this process, so that a burst's clock is read right before its first push) pushes
// 1,000 message Creates of the room's customer, and a run ends on the frame after the last
// message's bubble is in the window's list and in its view (the page's clock). The floor: a bare
// GTK window and WebKitWebView (lumo_bench_chat_bare_listener) whose page connects socket.io's
// own client, logged in as the demo owner, and appends each message's text as a text node, until
// the last is appended (its page's clock). Before the measured runs one unmeasured burst goes to
// each; every burst has its own message ids; after each of the application's bursts the run
// waits, unmeasured, for its 1,000 messages in the account database. Prints
//   RESULT app ms=<mean> min=<ms> max=<ms>      RESULT bare ms=<mean> min=<ms> max=<ms>
// or "RESULT failed <why>".
//   node chat_incoming.mjs <LumoDesktop> <repository root> <lumo_bench_chat_bare_listener>
import { spawn } from 'node:child_process';
import { mkdtempSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { createInterface } from 'node:readline';

import { PORT, customerCreates, failed, result, signedInApp, stopSession } from './bench_app.mjs';

const [appBinary, repoRoot, bareListener] = process.argv.slice(2);

const SECRETARY = 'acc-demo-agent';
const OWNER = 'acc-demo-owner';
const ROOM = 'room-svc-active-05';
const CUSTOMER = '服務客戶 05';
const MESSAGES = 1000;
const RUNS = 5;
const ROW = `[data-testid="room-list"] [data-room-id="${ROOM}"]`;
const LIST = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;

const { startDevPlatform } = await import(path.join(repoRoot, 'tools/dev-platform/src/app.mjs'));
const { DEMO_OTP } = await import(path.join(repoRoot, 'tools/dev-platform/src/store.mjs'));

let platform;

const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
/** Before each burst: the previous bare page's end, or the last writes, settle first. */
const QUIET_MS = 500;

/** The platform's clock, then `MESSAGES` Creates of the room's customer pushed to the account. */
function burst(accountId, tag) {
  const start = Date.now();
  for (const payload of customerCreates(ROOM, CUSTOMER, tag, MESSAGES, start)) platform.realtime.push(accountId, payload);
  return start;
}

async function gql(query, variables) {
  const response = await fetch(`${platform.url}/graphql`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({ query, variables }),
  });
  return (await response.json()).data;
}

/** A session token of the account (an OTP login), for the bare listener. */
async function tokenOf(accountId) {
  const account = platform.store.accountById(accountId);
  const otp = await gql('mutation($r: OtpInput) { requestLoginOtp(requestLoginOtpRequest2: $r) { data { onceToken } } }', {
    r: { countryCode: account.countryCode, mobile: account.mobile },
  });
  const login = await gql('mutation($r: LoginWithOtpRequest!) { loginWithOtp(request: $r) { data { tokenId } } }', {
    r: { onceToken: otp.requestLoginOtp.data.onceToken, checkCode: DEMO_OTP },
  });
  return login.loginWithOtp.data.tokenId;
}

/** One bare page, logged in: the milliseconds from its burst's start to its last text node. */
async function bareRun(token, tag) {
  const home = mkdtempSync(path.join(tmpdir(), 'lumo-bench-bare-'));
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME']) delete env[name];
  const child = spawn(bareListener, [token, `${tag}-${MESSAGES}`], { env, stdio: ['ignore', 'pipe', 'inherit'] });
  const lines = createInterface({ input: child.stdout });
  const waiting = [];
  lines.on('line', (line) => waiting.shift()?.(line));
  const next = (what) =>
    new Promise((resolve, reject) => {
      const timer = setTimeout(() => reject(new Error(`the bare listener gave no ${what}`)), 120000);
      waiting.push((line) => {
        clearTimeout(timer);
        resolve(line);
      });
    });
  try {
    if ((await next('READY')) !== 'READY') throw new Error('the bare listener did not log in');
    await sleep(QUIET_MS);
    const last = next('LAST');
    const start = burst(OWNER, tag);
    const line = await last;
    if (!line.startsWith('LAST ')) throw new Error(`the bare listener said ${line}`);
    return Number(line.slice(5)) - start;
  } finally {
    // the page ends by itself after its last message; its folder goes once it has ended
    const ended = child.exitCode !== null || child.signalCode !== null ? null : new Promise((resolve) => child.once('exit', resolve));
    child.kill('SIGTERM');
    if (ended) await Promise.race([ended, sleep(10000)]);
    rmSync(home, { recursive: true, force: true, maxRetries: 5 });
  }
}

// Waits in the page, frame by frame, for the message's bubble in the window's list and in its
// view; answers the epoch time of the frame after the one that showed it.
const SHOWN_SCRIPT = `
  const [listSelector, id, done] = arguments;
  const given = Date.now();
  const check = () => {
    const list = document.querySelector(listSelector);
    const row = list && list.querySelector('[data-row-id="' + id + '"]');
    if (row) {
      const box = list.getBoundingClientRect();
      const rect = row.getBoundingClientRect();
      if (rect.bottom > box.top && rect.top < box.bottom) {
        requestAnimationFrame(() => done({ at: Date.now() }));
        return;
      }
    }
    if (Date.now() - given > 25000) done({ error: 'message ' + id + ' not shown' });
    else requestAnimationFrame(check);
  };
  requestAnimationFrame(check);`;

/** One burst to the open window: the milliseconds from its start to the frame after its last bubble. */
async function appRun(app, waitFor, tag) {
  const last = `${tag}-${MESSAGES}`;
  await sleep(QUIET_MS);
  // the driver's request waits for the page's answer: nothing polls the page meanwhile
  const shown = app.driver.executeAsync(SHOWN_SCRIPT, [LIST, last]);
  // the script's first frame has run once the request is under way
  await sleep(100);
  const start = burst(SECRETARY, tag);
  const answer = await shown;
  if (answer.error) throw new Error(answer.error);
  // not measured: every message of the burst stored before the next burst
  await waitFor(
    async () =>
      (
        await app.value('db_query', {
          sql: 'SELECT COUNT(*) AS n FROM messages WHERE id LIKE ?',
          params: [`${tag}-%`],
        })
      )[0]?.n === MESSAGES,
    `the messages of ${tag} in the database`,
    600,
  );
  return answer.at - start;
}

const summary = (times) => ({
  ms: times.reduce((sum, ms) => sum + ms, 0) / times.length,
  min: Math.min(...times),
  max: Math.max(...times),
});

let session;
try {
  session = await signedInApp(appBinary, repoRoot, async () => undefined, async () => {
    platform = await startDevPlatform({ port: PORT });
    return { base: platform.url, stop: () => void platform.close() };
  });
  const { app, waitFor } = session;
  const token = await tokenOf(OWNER);
  // the room opened as a user opens it, and its newest message shown
  await app.driver.execute(`document.querySelector('${ROW}').click();`);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('${LIST} [data-row-id]');`),
    'the open window with its messages',
    600,
  );
  await sleep(1500);

  await appRun(app, waitFor, 'bench-app-warm');
  await bareRun(token, 'bench-bare-warm');
  const appTimes = [];
  const bareTimes = [];
  for (let run = 1; run <= RUNS; run += 1) {
    bareTimes.push(await bareRun(token, `bench-bare-${run}`));
    appTimes.push(await appRun(app, waitFor, `bench-app-${run}`));
    console.log(`run ${run}: bare ${bareTimes.at(-1)} ms, app ${appTimes.at(-1)} ms`);
  }
  result('app', summary(appTimes));
  result('bare', summary(bareTimes));
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
