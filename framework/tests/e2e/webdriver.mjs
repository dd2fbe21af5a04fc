// A small W3C WebDriver client for WebKitWebDriver (Node 20: fetch).
import { spawn } from 'node:child_process';
import { readdirSync, readFileSync } from 'node:fs';
import net from 'node:net';

export async function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

export const sleep = (ms) => new Promise((resolve) => setTimeout(resolve, ms));

export class Driver {
  static async start(driverBinary, appBinary, env) {
    const port = await freePort();
    const process = spawn(driverBinary, [`--port=${port}`], { env, stdio: ['ignore', 'inherit', 'inherit'] });
    const base = `http://127.0.0.1:${port}`;
    // Until the driver answers, however long a loaded machine takes; a driver that ended (its
    // port taken meanwhile by a test beside this one) is started again on another port.
    let ended = false;
    process.once('exit', () => (ended = true));
    for (;;) {
      try {
        const status = await fetch(`${base}/status`);
        if (status.ok && !ended) break;
      } catch {
        // not listening yet
      }
      if (ended) return Driver.start(driverBinary, appBinary, env);
      await sleep(100);
    }
    const driver = new Driver(process, base);
    const session = await driver.request('POST', '/session', {
      capabilities: {
        alwaysMatch: { 'webkitgtk:browserOptions': { binary: appBinary, args: ['--automation'] } },
      },
    });
    driver.sessionId = session.sessionId;
    return driver;
  }

  constructor(process, base) {
    this.process = process;
    this.base = base;
    this.sessionId = null;
  }

  async request(method, path, body) {
    const response = await fetch(`${this.base}${path}`, {
      method,
      headers: { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const data = await response.json();
    if (!response.ok) {
      throw new Error(`${method} ${path}: ${JSON.stringify(data.value)}`);
    }
    return data.value;
  }

  session(path) {
    return `/session/${this.sessionId}${path}`;
  }

  execute(script, args = []) {
    return this.request('POST', this.session('/execute/sync'), { script, args });
  }

  // `script` gets the WebDriver callback as its last argument.
  executeAsync(script, args = []) {
    return this.request('POST', this.session('/execute/async'), { script, args });
  }

  navigate(url) {
    return this.request('POST', this.session('/url'), { url });
  }

  // A real click (the page sees a user gesture) on the first element matching `selector`.
  async click(selector) {
    const element = await this.request('POST', this.session('/element'), { using: 'css selector', value: selector });
    const id = Object.values(element)[0];
    return this.request('POST', this.session(`/element/${id}/click`), {});
  }

  currentUrl() {
    return this.request('GET', this.session('/url'));
  }

  // The browsing contexts the session drives (web views created for automation) and the switch
  // between them: later commands go to the chosen one.
  windowHandle() {
    return this.request('GET', this.session('/window'));
  }

  windowHandles() {
    return this.request('GET', this.session('/window/handles'));
  }

  switchToWindow(handle) {
    return this.request('POST', this.session('/window'), { handle });
  }

  async stop() {
    try {
      if (this.sessionId) await this.request('DELETE', this.session(''));
    } catch {
      // the browser may already be gone
    }
    // The browser is the driver's child; once the driver is gone nothing else would end it, and
    // a leftover would keep the test's output open.
    const browsers = childPids(this.process.pid);
    this.process.kill('SIGTERM');
    for (const signal of ['SIGTERM', 'SIGKILL']) {
      for (const pid of browsers) {
        try {
          process.kill(pid, signal);
        } catch {
          // already gone
        }
      }
      for (let i = 0; i < 30 && browsers.some(isAlive); i += 1) await sleep(100);
    }
  }
}

function childPids(parent) {
  const pids = [];
  for (const entry of readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      // "pid (comm) state ppid ...": the command may hold spaces, so read after the last ')'.
      const stat = readFileSync(`/proc/${entry}/stat`, 'utf8');
      const ppid = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (ppid === parent) pids.push(Number(entry));
    } catch {
      // gone meanwhile
    }
  }
  return pids;
}

function isAlive(pid) {
  try {
    process.kill(pid, 0);
    return true;
  } catch {
    return false;
  }
}

// Polls `probe` until it answers something truthy (or gives up after `tries`).
export async function waitFor(probe, what, tries = 150) {
  let last;
  for (let i = 0; i < tries; i += 1) {
    try {
      last = await probe();
      if (last) return last;
    } catch (error) {
      last = error;
    }
    await sleep(100);
  }
  throw new Error(`gave up waiting for ${what}: last answer ${last instanceof Error ? last.message : JSON.stringify(last)}`);
}
