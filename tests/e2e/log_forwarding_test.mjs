// Lines logged by the main window's page land in app.log under the XDG state dir, and the page
// reads them back with read_log_tail.
//   node log_forwarding_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: log_forwarding_test.mjs <LumoDesktop>');

let app;
before(async () => {
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
});

const cases = [
  { args: { level: 'info', message: 'e2e 前端訊息 one' }, line: /\[app_lib::logging\]\[INFO\] \[frontend\] e2e 前端訊息 one$/ },
  { args: { level: 'warn', message: 'e2e stamped two', timestamp: 1700000000123 }, line: /\[app_lib::logging\]\[WARN\] \[1700000000123\] e2e stamped two$/ },
  { args: { level: 'error', message: 'e2e failure three' }, line: /\[app_lib::logging\]\[ERROR\] \[frontend\] e2e failure three$/ },
];

it('writes each forwarded line into app.log', async () => {
  for (const { args } of cases) assert.equal(await app.value('log_frontend', args), null);
  const file = path.join(app.logDir, 'app.log');
  for (const { args, line } of cases) {
    await waitFor(() => readFileSync(file, 'utf8').split('\n').some((l) => line.test(l)), `${args.message} in app.log`);
  }
});

it('answers the lines with read_log_tail', async () => {
  const tail = await app.value('read_log_tail', { lines: 50 });
  assert.equal(typeof tail, 'string');
  for (const { line } of cases) assert.ok(tail.split('\n').some((l) => line.test(l)), String(line));
  const last = await app.value('read_log_tail', { lines: 1 });
  assert.equal(last.split('\n').filter(Boolean).length, 1);
});
