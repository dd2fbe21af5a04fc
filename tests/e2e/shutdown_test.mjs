// Quitting while relay calls hang on a slow server: the process is gone within seconds, not after
// the transfers' own time-outs.
//   node shutdown_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import http from 'node:http';
import { after, before, it } from 'node:test';

import { appPids, LumoApp, sleep, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: shutdown_test.mjs <LumoDesktop>');

const held = [];
const slow = http.createServer((request, response) => held.push(response));
let app;
before(async () => {
  await new Promise((resolve) => slow.listen(0, '127.0.0.1', resolve));
  app = await LumoApp.start(appBinary);
});
after(async () => {
  for (const response of held) response.destroy();
  slow.close();
  await app?.stop();
});

it('ends within seconds with six slow relay calls in flight', async () => {
  const url = `http://127.0.0.1:${slow.address().port}/slow`;
  await app.driver.execute(
    `for (let i = 0; i < 6; i += 1) {
       window.__LUMO__.invoke('http_request', { request: { url: arguments[0] + '?n=' + i, method: 'GET' } }).catch(() => {});
     }`,
    [url],
  );
  // The blocking pool runs four at a time; the other two wait in its queue.
  await waitFor(() => held.length >= 4, 'four requests at the slow server');
  assert.equal(appPids(appBinary, app.home).length, 1);

  const window = execFileSync('xdotool', ['search', '--onlyvisible', '--name', '^LumoDesktop$'], { encoding: 'utf8' })
    .trim()
    .split('\n')[0];
  try {
    execFileSync('xdotool', ['windowactivate', '--sync', window]);
  } catch {
    execFileSync('xdotool', ['windowfocus', '--sync', window]);
  }
  execFileSync('xdotool', ['key', '--clearmodifiers', 'ctrl+q']);
  for (let i = 0; i < 100 && appPids(appBinary, app.home).length; i += 1) await sleep(100);
  assert.deepEqual(appPids(appBinary, app.home), [], 'the application is still running 10 s after quitting');
});
