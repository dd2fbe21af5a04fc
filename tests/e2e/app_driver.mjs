// Shared helpers of the Node end-to-end tests: the real LumoDesktop under WebKitWebDriver with a
// private HOME, calls through the page API of its main window, the X11 window pixels.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { chmodSync, mkdirSync, mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import { tmpdir } from 'node:os';
import http from 'node:http';
import path from 'node:path';

import { Driver, freePort, sleep, waitFor } from '../../framework/tests/e2e/webdriver.mjs';

export { freePort, sleep, waitFor };

export const DRIVER_BINARY = process.env.LUMO_WEBDRIVER ?? '/usr/bin/WebKitWebDriver';

// A fresh home: the application resolves its XDG directories from it.
export function freshHome() {
  const home = mkdtempSync(path.join(tmpdir(), 'lumo-e2e-node-'));
  // Kept while the script runs (the files are read after the application exits), removed at its end.
  process.on('exit', () => rmSync(home, { recursive: true, force: true }));
  const env = { ...process.env, HOME: home, XDG_RUNTIME_DIR: home };
  for (const name of ['XDG_DATA_HOME', 'XDG_CONFIG_HOME', 'XDG_CACHE_HOME', 'XDG_STATE_HOME', 'LUMO_LOG_DIR', 'LUMO_DATA_DIR']) {
    delete env[name];
  }
  return {
    home,
    env,
    dataDir: path.join(home, '.local/share/com.lumo.desktop'),
    logDir: path.join(home, '.local/state/com.lumo.desktop/logs'),
  };
}

// The desktop's default browser for http and https links in `home`: a script that writes each
// address it is given, one per line, into the file whose path it answers.
export function installRecordingBrowser(home) {
  const openedFile = path.join(home, 'opened.txt');
  const script = path.join(home, 'fake-browser.sh');
  writeFileSync(script, `#!/bin/sh\nprintf '%s\\n' "$1" >> '${openedFile}'\n`);
  chmodSync(script, 0o755);
  const applications = path.join(home, '.local/share/applications');
  mkdirSync(applications, { recursive: true });
  writeFileSync(
    path.join(applications, 'fake-browser.desktop'),
    `[Desktop Entry]\nType=Application\nName=Fake Browser\nExec=${script} %u\nMimeType=x-scheme-handler/http;x-scheme-handler/https;\n`,
  );
  mkdirSync(path.join(home, '.config'), { recursive: true });
  writeFileSync(
    path.join(home, '.config/mimeapps.list'),
    '[Default Applications]\nx-scheme-handler/http=fake-browser.desktop\nx-scheme-handler/https=fake-browser.desktop\n',
  );
  return openedFile;
}

// Named gates for pages under test: `opened(name)` settles once `open(name)` is called, in either
// order. A test's page server answers a page's request for a gate only when it is open, so the
// page goes on once the application has done what the test waits for.
function gates() {
  const all = new Map();
  const gate = (name) => {
    if (!all.has(name)) {
      let open;
      const opened = new Promise((resolve) => (open = resolve));
      all.set(name, { opened, open });
    }
    return all.get(name);
  };
  return { opened: (name) => gate(name).opened, open: (name) => gate(name).open() };
}

// A page server for pages of other origins: `page(url)` gives the HTML answered for a request's
// URL (null: 404); a POST to /report appends its JSON body to `reports`, so pages tell the test
// what they saw. A GET of /gate/<name> is answered only once the test calls `openGate(name)`: a
// page awaits it to go on when the application has done what the test waits for.
export function pageServer(page, reports) {
  const held = gates();
  const server = http.createServer((request, response) => {
    const gate = /^\/gate\/([\w-]+)$/.exec(request.url);
    if (request.method === 'GET' && gate) {
      held.opened(gate[1]).then(() => response.writeHead(204).end());
      return;
    }
    if (request.method === 'POST' && request.url === '/report') {
      let body = '';
      request.on('data', (chunk) => (body += chunk));
      request.on('end', () => {
        reports.push(JSON.parse(body));
        response.writeHead(204).end();
      });
      return;
    }
    const html = page(request.url);
    if (html === null) response.writeHead(404).end();
    else response.writeHead(200, { 'content-type': 'text/html' }).end(html);
  });
  server.openGate = held.open;
  return server;
}

// The processes of `appBinary` running with this HOME.
export function appPids(appBinary, home) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const argv0 = readFileSync(`/proc/${entry}/cmdline`, 'utf8').split('\0')[0];
      if (path.resolve(argv0) !== path.resolve(appBinary)) continue;
      const environ = readFileSync(`/proc/${entry}/environ`, 'utf8').split('\0');
      if (environ.includes(`HOME=${home}`)) pids.push(Number(entry));
    } catch {
      // gone, or not ours
    }
  }
  return pids;
}

export class LumoApp {
  // Starts the application through the driver and waits for the main window's page API; `home`
  // (from freshHome) lets a second start find the files of the first; `extraEnv` adds variables
  // to the application's environment. The application talks to the dev platform server this test
  // started (startDevPlatform), unless `extraEnv` names another origin.
  static async start(appBinary, home = freshHome(), extraEnv = {}) {
    const app = new LumoApp(appBinary, home);
    if (platformOrigin !== null) app.env.LUMO_DEV_PLATFORM_ORIGIN = platformOrigin;
    Object.assign(app.env, extraEnv);
    app.driver = await Driver.start(DRIVER_BINARY, appBinary, app.env);
    await waitFor(
      () => app.driver.execute('return !!(window.__LUMO__ && window.__LUMO_IPC__) && window.__LUMO_IPC__.metadata.windowLabel;'),
      'the page API of the main window',
    );
    return app;
  }

  constructor(appBinary, home) {
    this.appBinary = appBinary;
    Object.assign(this, home);
  }

  // {ok: true, value} or {ok: false, error}: the page's own `invoke`, as the front end calls it.
  invoke(cmd, args) {
    return this.driver.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__LUMO__.invoke(cmd, args === null ? undefined : args).then(
         (value) => done({ ok: true, value: value === undefined ? null : value }),
         (error) => done({ ok: false, error: error instanceof Error ? 'Error: ' + error.message : error }));`,
      [cmd, args ?? null],
    );
  }

  // The JSON text of a command's result as the page holds it (WebDriver does not keep key order).
  async json(cmd, args) {
    const text = await this.driver.executeAsync(
      `const [cmd, args, done] = arguments;
       window.__LUMO__.invoke(cmd, args).then((value) => done(JSON.stringify(value)), (error) => done('rejected: ' + String(error)));`,
      [cmd, args],
    );
    assert.ok(!text.startsWith('rejected: '), `${cmd} failed: ${text}`);
    return text;
  }

  async value(cmd, args) {
    const answer = await this.invoke(cmd, args);
    assert.equal(answer.ok, true, `${cmd} failed: ${JSON.stringify(answer.error)}`);
    return answer.value;
  }

  emitTo(label, event, payload) {
    return this.driver.executeAsync(
      `const [label, event, payload, done] = arguments;
       window.__LUMO__.emitTo(label, event, payload).then(() => done({ ok: true }), (error) => done({ ok: false, error: String(error) }));`,
      [label, event, payload],
    );
  }

  // Waits until the front end has opened its default database and stored the data profile
  // `mode`; commands that switch the database should come after that.
  async dataLayerReady(mode = 'real') {
    await waitFor(async () => {
      const answer = await this.invoke('db_query', {
        sql: "SELECT value FROM user_config WHERE key = 'data_profile'",
        params: [],
      });
      return answer.ok && answer.value.length === 1 && answer.value[0].value === mode;
    }, `data_profile "${mode}" stored by the front end`);
  }

  // Ends the session, then waits until no process of the application remains for this HOME.
  async stop() {
    await this.driver?.stop();
    for (let i = 0; i < 100 && appPids(this.appBinary, this.home).length; i += 1) await sleep(100);
    for (const pid of appPids(this.appBinary, this.home)) {
      try {
        process.kill(pid, 'SIGTERM');
      } catch {
        // already gone
      }
    }
    for (let i = 0; i < 50 && appPids(this.appBinary, this.home).length; i += 1) await sleep(100);
    assert.deepEqual(appPids(this.appBinary, this.home), [], 'the application is still running');
  }
}

// Signs the application in by its QR code as `accountId` through the dev platform at `base`: the
// code the login page polls is approved (again for a new code, should the page make one), until
// the page shows `route`. On giving up it says what the page showed and how the polls went.
export async function signInByQr(app, base, accountId, { route = '#/messages', tries = 600 } = {}) {
  const control = async (name, body) =>
    (
      await fetch(`${base}/__control/${name}`, {
        method: body === undefined ? 'GET' : 'POST',
        headers: { 'content-type': 'application/json' },
        body: body === undefined ? undefined : JSON.stringify(body),
      })
    ).json();
  const polls = async () => (await control('requests')).filter((entry) => entry.operationName === 'LoginWithQRcode');
  let approved = null;
  try {
    await waitFor(async () => {
      if (await app.driver.execute('return location.hash.startsWith(arguments[0]);', [route])) return true;
      const token = (await polls()).at(-1)?.variables?.request?.onceToken ?? null;
      if (token && token !== approved) {
        const answer = await control('qr', { onceToken: token, accountId, status: 'Agree' });
        if (answer.ok) approved = token;
      }
      return false;
    }, `the ${route} route after the QR sign-in`, tries);
  } catch (error) {
    const shown = await app.driver
      .execute(
        `return [location.hash, document.querySelector('[data-qr-status]')?.getAttribute('data-qr-status') ?? null,
                 document.body.innerText.slice(0, 300)];`,
      )
      .catch((failure) => [`(the page did not answer: ${failure.message})`]);
    const seen = await polls().catch(() => []);
    const tokens = new Set(seen.map((entry) => entry.variables?.request?.onceToken));
    throw new Error(
      `${error.message}; the page showed ${JSON.stringify(shown)}; ${seen.length} polls of ${tokens.size} code(s), ` +
        `approved ${approved ?? 'none'}`,
    );
  }
}

// sqlite3 CLI on a database file: rows as objects.
// `read`'s answer once two readings in a row agree (a null reading never does), with `pause` ms
// between readings beyond waitFor's own: lists and measured heights settle over a few frames.
export async function waitForSettled(read, what, pause = 0) {
  let previous;
  const { reading } = await waitFor(async () => {
    const current = await read();
    const key = JSON.stringify(current);
    const settled = current !== null && key === previous;
    previous = key;
    if (!settled && pause > 0) await sleep(pause);
    return settled ? { reading: current } : null;
  }, what);
  return reading;
}

export function sqliteRows(file, sql) {
  const out = execFileSync('sqlite3', ['-json', '-readonly', file, sql], { encoding: 'utf8' });
  return out.trim() === '' ? [] : JSON.parse(out);
}

// The build's default dev platform port (scripts/run's); a test's server never takes it.
export const DEFAULT_PLATFORM_PORT = 4180;

// The origin of the dev platform server this test process started last: LumoApp.start hands it
// to the application (LUMO_DEV_PLATFORM_ORIGIN), so its front end talks to this test's own server.
let platformOrigin = null;

// The dev platform server on a loopback port of its own, chosen by the system when it binds (no
// other run can take it meanwhile), so that tests run side by side. `port` names a fixed port;
// the build's default (4180), as older tests pass it, counts as "any".
export async function startDevPlatform(repoRoot, port = 0) {
  const wanted = port === DEFAULT_PLATFORM_PORT ? 0 : port;
  const child = spawn(process.execPath, [path.join(repoRoot, 'tools/dev-platform/server.mjs'), '--port', String(wanted)], {
    stdio: ['ignore', 'pipe', 'inherit'],
  });
  // The server says where it listens once it does: "[dev-platform] listening on http://127.0.0.1:<port> …".
  let base = null;
  let exited = null;
  let pending = '';
  child.stdout.on('data', (chunk) => {
    pending += String(chunk);
    const found = /\[dev-platform\] listening on (http:\/\/127\.0\.0\.1:\d+)/.exec(pending);
    if (found && base === null) base = found[1];
    process.stdout.write(chunk);
  });
  const ended = new Promise((resolve) => child.on('exit', (code) => resolve((exited = code))));
  await waitFor(async () => {
    if (exited !== null) throw new Error(`the dev platform server ended (status ${exited})${wanted ? `: is port ${wanted} in use?` : ''}`);
    return base !== null && (await fetch(`${base}/__control/requests`)).ok;
  }, 'the dev platform server');
  platformOrigin = base;
  return {
    base,
    port: Number(new URL(base).port),
    requests: async () => (await fetch(`${base}/__control/requests`)).json(),
    // a control route of the server, its JSON answer
    control: async (route, method = 'GET', body) =>
      (
        await fetch(`${base}/__control/${route}`, {
          method,
          headers: { 'content-type': 'application/json' },
          body: body === undefined ? undefined : JSON.stringify(body),
        })
      ).json(),
    stop: () => {
      if (platformOrigin === base) platformOrigin = null;
      child.kill('SIGTERM');
      return ended;
    },
  };
}

// A private PulseAudio server loading `modules` (module name and arguments, one string each):
// `server` goes into PULSE_SERVER; `stop` ends it and removes its folder.
function startPrivatePulse(modules) {
  const dir = mkdtempSync(path.join(tmpdir(), 'lumo-e2e-pulse-'));
  const socket = path.join(dir, 'native');
  const child = spawn(
    'pulseaudio',
    [
      '-n',
      '--daemonize=no',
      '--exit-idle-time=-1',
      '--use-pid-file=no',
      '-L',
      `module-native-protocol-unix socket=${socket} auth-anonymous=1`,
      ...modules.flatMap((module) => ['-L', module]),
    ],
    { env: { ...process.env, HOME: dir, XDG_RUNTIME_DIR: dir }, stdio: 'ignore' },
  );
  return {
    server: `unix:${socket}`,
    dir,
    stop() {
      child.kill('SIGTERM');
      rmSync(dir, { recursive: true, force: true });
    },
  };
}

// Answers once the sound server at `server` takes clients.
export const soundServerReady = (server) =>
  waitFor(() => {
    try {
      execFileSync('pactl', ['-s', server, 'info'], { stdio: 'ignore' });
      return true;
    } catch {
      return false;
    }
  }, 'the private sound server');

// A private PulseAudio server with a null sink and a null source, for the application's audio.
export function startNullPulse() {
  return startPrivatePulse(['module-null-sink sink_name=lumo_e2e_sink', 'module-null-source source_name=lumo_e2e_source']);
}

// What the null sink of startNullPulse plays, recorded from its monitor as 8 kHz mono 16-bit
// samples. `started()` answers once samples flow; `sounds()` answers the sounds heard so far,
// each {start, end} in ms of the recording: a run of loud 20 ms frames, runs less than
// `SILENCE_MS` apart being one sound; `length()` the ms recorded.
export function recordNullSink(pulse) {
  const RATE = 8000;
  const FRAME = RATE / 50;
  const LOUD = 300;
  const SILENCE_MS = 250;
  const child = spawn(
    'parec',
    ['-s', pulse.server, '-d', 'lumo_e2e_sink.monitor', '--format=s16le', `--rate=${RATE}`, '--channels=1', '--latency-msec=20'],
    { stdio: ['ignore', 'pipe', 'inherit'] },
  );
  let pending = Buffer.alloc(0);
  const frames = [];
  child.stdout.on('data', (chunk) => {
    pending = Buffer.concat([pending, chunk]);
    while (pending.length >= FRAME * 2) {
      let peak = 0;
      for (let i = 0; i < FRAME; i += 1) peak = Math.max(peak, Math.abs(pending.readInt16LE(i * 2)));
      frames.push(peak >= LOUD);
      pending = pending.subarray(FRAME * 2);
    }
  });
  const sounds = () => {
    const found = [];
    frames.forEach((loud, index) => {
      if (!loud) return;
      const at = index * 20;
      const last = found.at(-1);
      if (last && at - last.end <= SILENCE_MS) last.end = at + 20;
      else found.push({ start: at, end: at + 20 });
    });
    return found;
  };
  return {
    started: () => waitFor(() => frames.length > 0, 'samples from the sound server'),
    sounds,
    /** The recording's length once it ends in `ms` of silence (an earlier sound over), or null. */
    quietAfter: (ms) => {
      const length = frames.length * 20;
      const last = sounds().at(-1);
      return length >= ms && (!last || length - last.end >= ms) ? length : null;
    },
    length: () => frames.length * 20,
    stop: () => child.kill('SIGTERM'),
  };
}

// A private PulseAudio server whose only microphone hears a steady 440 Hz tone: a sine played
// into a null sink, whose monitor a remapping source offers as an ordinary input (WebKit offers
// no monitor source to pages). Its `waitReady()` answers once the server takes clients.
export function startTonePulse() {
  const pulse = startPrivatePulse([
    'module-null-sink sink_name=lumo_e2e_tone_sink',
    'module-sine sink=lumo_e2e_tone_sink frequency=440',
    'module-remap-source source_name=lumo_e2e_microphone master=lumo_e2e_tone_sink.monitor',
  ]);
  pulse.waitReady = () =>
    waitFor(() => {
      try {
        execFileSync('pactl', ['-s', pulse.server, 'set-default-source', 'lumo_e2e_microphone'], { stdio: 'ignore' });
        return true;
      } catch {
        return false;
      }
    }, 'the private sound server');
  return pulse;
}

// X11 id of the first visible window whose name matches `pattern` (a regex for xdotool), or null.
export function visibleWindow(pattern) {
  // The search walks the whole window tree: a window destroyed meanwhile ends it with an X error
  // (BadWindow) that says nothing about ours, so the walk is tried again.
  for (let attempt = 1; ; attempt += 1) {
    try {
      const out = execFileSync('xdotool', ['search', '--onlyvisible', '--name', pattern], {
        encoding: 'utf8',
        stdio: ['ignore', 'pipe', 'pipe'],
      });
      return out.trim().split('\n')[0] || null;
    } catch (error) {
      if (!String(error.stderr ?? '').includes('X Error') || attempt === 5) return null;
    }
  }
}

// The X window that holds the input focus, as xdotool names it (null when it cannot tell).
export function focusedWindow() {
  try {
    return execFileSync('xdotool', ['getwindowfocus', '-f'], { encoding: 'utf8' }).trim();
  } catch {
    return null;
  }
}

// Captures an X11 window into `png` and answers its pixels as {width, height, rgb: Buffer}.
export function captureWindow(xid, png) {
  execFileSync('import', ['-window', xid, png]);
  const size = execFileSync('convert', [png, '-format', '%w %h', 'info:'], { encoding: 'utf8' }).trim().split(' ').map(Number);
  const rgb = execFileSync('convert', [png, '-depth', '8', 'rgb:-'], { maxBuffer: 64 * 1024 * 1024 });
  return { width: size[0], height: size[1], rgb };
}

// The pixels of the first visible window whose name matches `pattern`, once `app`'s page has
// painted what it last changed: two animation frames have run in the page, then the window is
// captured into `png` until two captures in a row agree.
export async function captureWhenPainted(app, pattern, png, what = `the painted window ${pattern}`) {
  const painted = await app.driver.executeAsync(
    'const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));',
  );
  assert.equal(painted, true, 'the page ran its animation frames');
  let previous = null;
  return waitFor(() => {
    const xid = visibleWindow(pattern);
    if (!xid) return null;
    const image = captureWindow(xid, png);
    const same = previous !== null && previous.width === image.width && previous.rgb.equals(image.rgb);
    previous = image;
    return same ? image : null;
  }, what);
}

// The colours along the middle row of a rectangle of a window's pixels, run-length collapsed
// ("#rrggbb" per run of at least 4 pixels).
export function rowColours(image, rect) {
  const y = Math.round(rect.y + rect.height / 2);
  const runs = [];
  let last = null;
  let length = 0;
  for (let x = Math.max(0, Math.round(rect.x)); x < Math.min(image.width, Math.round(rect.x + rect.width)); x += 1) {
    const i = (y * image.width + x) * 3;
    const hex = `#${[0, 1, 2].map((c) => image.rgb[i + c].toString(16).padStart(2, '0')).join('')}`;
    if (hex === last) {
      length += 1;
    } else {
      if (last && length >= 4) runs.push(last);
      last = hex;
      length = 1;
    }
  }
  if (last && length >= 4) runs.push(last);
  return runs.filter((colour, i) => colour !== runs[i - 1]);
}

// How many pixels lie within `tolerance` (per channel) of the colour "#rrggbb".
export function countColour(image, hex, tolerance = 6) {
  const want = [1, 3, 5].map((i) => parseInt(hex.slice(i, i + 2), 16));
  let count = 0;
  for (let i = 0; i + 2 < image.rgb.length; i += 3) {
    if (
      Math.abs(image.rgb[i] - want[0]) <= tolerance &&
      Math.abs(image.rgb[i + 1] - want[1]) <= tolerance &&
      Math.abs(image.rgb[i + 2] - want[2]) <= tolerance
    ) {
      count += 1;
    }
  }
  return count;
}

// The dev platform's control paths: `control(route, method, body)` answers the parsed JSON.
export const controlOf = (platform) => async (route, method = 'GET', body) => {
  const response = await fetch(`${platform.base}/__control/${route}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};

// Waits until the application's real-time channel has logged in to this test's dev platform
// (`control` from controlOf): pushes reach it from then on.
export const channelLoggedIn = (control) =>
  waitFor(
    async () => (await control('requests')).some((entry) => entry.kind === 'socket' && entry.event === 'auth:login'),
    'the channel logged in',
    600,
  );

// Texts as the list of an SQL IN (...), each quoted.
export const sqlTexts = (texts) => texts.map((text) => `'${String(text).replaceAll("'", "''")}'`).join(', ');

// Clicks the enabled button inside `scope` (a selector) whose accessible name or text is `name`;
// answers false when there is none.
export const clickButtonIn = (app, scope, name) =>
  app.driver.execute(
    `const [scope, name] = arguments;
     const root = document.querySelector(scope);
     const button = root && [...root.querySelectorAll('button')].find(
       (b) => !b.disabled && ((b.getAttribute('aria-label') ?? '') === name || b.textContent.trim() === name));
     if (!button) return false;
     button.click();
     return true;`,
    [scope, name],
  );

// Resolves once the main window's page has drawn what it holds: fonts loaded, images decoded,
// two animation frames painted.
export const whenPainted = (app) =>
  app.driver.executeAsync(
    `const done = arguments[0];
     Promise.all([document.fonts.ready, ...[...document.images].map((img) => img.decode().catch(() => undefined))])
       .then(() => requestAnimationFrame(() => requestAnimationFrame(() => done(true))));`,
  );

// Clicks the first enabled element under `selector` whose text or aria-label is `text`; answers
// false when there is none.
export const clickByText = (app, selector, text) =>
  app.driver.execute(
    `const found = [...document.querySelectorAll(arguments[0])].find(
       (el) => el.textContent.trim() === arguments[1] || el.getAttribute('aria-label') === arguments[1]);
     if (!found || found.disabled) return false;
     found.click();
     return true;`,
    [selector, text],
  );

// Sets the input or text area at `selector` as a user's typing would (React sees the input
// event); answers false when there is none.
export const setFieldValue = (app, selector, value) =>
  app.driver.execute(
    `const field = document.querySelector(arguments[0]);
     if (!field) return false;
     const proto = field instanceof HTMLTextAreaElement ? HTMLTextAreaElement.prototype : HTMLInputElement.prototype;
     Object.getOwnPropertyDescriptor(proto, 'value').set.call(field, arguments[1]);
     field.dispatchEvent(new Event('input', { bubbles: true }));
     return true;`,
    [selector, value],
  );

// The chat window of `roomId` opened from the room list (the row waited for first).
export async function openRoomFromList(app, roomId) {
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${roomId}"]');`),
    `the row of ${roomId}`,
    300,
  );
  await app.driver.execute(`document.querySelector('[data-testid="room-list"] [data-room-id="${roomId}"]').click();`);
}

const activeWindow = () => {
  try {
    return execFileSync('xdotool', ['getactivewindow'], { encoding: 'utf8' }).trim();
  } catch {
    return '';
  }
};

// The text of the X PRIMARY selection, or null when nothing owns it.
const primarySelection = () => {
  try {
    return execFileSync('python3', [path.join(import.meta.dirname, 'primary_selection.py')], {
      encoding: 'utf8',
      timeout: 10000,
    });
  } catch {
    return null;
  }
};

// `open` opens the system file dialog; then `file` is typed into its location field.
async function chooseInSystemDialog(open, file) {
  const main = await waitFor(() => activeWindow() || null, 'the focused main window');
  const opened = open();
  // the modal dialog takes the focus; keys go to the focused window (GTK ignores the synthetic
  // events xdotool sends to a named one)
  await waitFor(() => (activeWindow() && activeWindow() !== main ? activeWindow() : null), 'the system file dialog', 300);
  execFileSync('xdotool', ['key', 'ctrl+l']);
  // The field holds the path once its text, selected, is the PRIMARY selection; until then
  // (keys that came before the field had the focus) it is typed over again.
  await waitFor(
    () => {
      execFileSync('xdotool', ['key', 'ctrl+a']);
      execFileSync('xdotool', ['type', '--delay', '20', file]);
      execFileSync('xdotool', ['key', 'ctrl+a']);
      return primarySelection() === file;
    },
    "the path in the dialog's location field",
    100,
  );
  execFileSync('xdotool', ['key', 'Return']);
  await waitFor(() => activeWindow() === main, 'the dialog closed', 300);
  return opened;
}

// A chat window's media button (`windowScript` finds the window in the page), then `file` chosen
// in the system file dialog.
export async function pickMediaInSystemDialog(app, windowScript, file) {
  await chooseInSystemDialog(async () => {
    await app.driver.execute(`${windowScript}.querySelector('[data-testid="composer"] [aria-label="更多"]').click();`);
    await app.driver.execute(`
      [...${windowScript}.querySelectorAll('[data-testid="more-panel"] button')].find((b) => b.textContent.includes('圖片 / 影片')).click();`);
  }, file);
}

// The path the page's `plugin:dialog|open` answers once `file` is chosen in the system dialog.
export async function pickFileInSystemDialog(app, file) {
  const answer = await chooseInSystemDialog(() => app.invoke('plugin:dialog|open', {}), file);
  assert.equal(answer.ok, true, JSON.stringify(answer));
  return answer.value;
}
