// Which commands the main window's page of the real application may call: unknown names are
// refused with the framework's text, the framework commands its capability grants answer, the
// ones it does not grant are refused.
//   node commands_page_test.mjs <LumoDesktop>
import assert from 'node:assert/strict';
import { after, before, it } from 'node:test';

import { LumoApp, waitFor } from './app_driver.mjs';

const [appBinary] = process.argv.slice(2);
assert.ok(appBinary, 'usage: commands_page_test.mjs <LumoDesktop>');

let app;
before(async () => {
  app = await LumoApp.start(appBinary);
  // The page's address appears in refusals: let the router settle on the signed-out route first.
  await waitFor(() => app.driver.execute('return location.hash === "#/login";'), 'the login route');
});
after(async () => {
  await app?.stop();
});

it('answers as the capability of the main window says', async () => {
  const cases = [
    { cmd: 'no_such_cmd', args: {}, expected: { ok: false, error: 'Command no_such_cmd not found' } },
    { cmd: 'DB_QUERY', args: {}, expected: { ok: false, error: 'Command DB_QUERY not found' } },
    {
      cmd: 'plugin:app|no_such_cmd',
      args: {},
      expected: {
        ok: false,
        error: 'plugin:app|no_such_cmd not allowed on window "main" (local page app://localhost/index.html#/login): no permission allows this command',
      },
    },
    { cmd: 'plugin:app|version', args: {}, expected: { ok: true, value: '5.1.16' } },
    { cmd: 'plugin:window|is_visible', args: { label: 'main' }, expected: { ok: true, value: true } },
    { cmd: 'plugin:window|is_visible', args: { label: 'widget' }, expected: { ok: true, value: false } },
  ];
  for (const { cmd, args, expected } of cases) assert.deepEqual(await app.invoke(cmd, args), expected, cmd);
});

it('refuses framework commands the capability does not grant', async () => {
  for (const cmd of ['plugin:window|set_position', 'plugin:window|hide']) {
    const answer = await app.invoke(cmd, { label: 'main', value: { width: 300, height: 200 } });
    assert.equal(answer.ok, false, `${cmd}: ${JSON.stringify(answer)}`);
    assert.match(String(answer.error), /not allowed|denied|refused|permission/i, cmd);
    assert.notEqual(answer.error, `Command ${cmd} not found`, cmd);
  }
  // The refused size change did not happen.
  const size = await app.value('plugin:window|inner_size', { label: 'main' });
  assert.notDeepEqual([size.width, size.height], [300, 200]);
});

it('answers the widget focus request once its timed attempts are over', async () => {
  // The hidden widget never takes the focus: every attempt runs, with the pauses between them on
  // timers, and the page still gets one answer, after which the widget is still hidden.
  const focus = app.invoke('focus_widget_window', {});
  const meanwhile = app.invoke('plugin:window|is_visible', { label: 'main' });
  assert.deepEqual(await meanwhile, { ok: true, value: true });
  assert.deepEqual(await focus, { ok: true, value: false });
  assert.deepEqual(await app.invoke('plugin:window|is_visible', { label: 'widget' }), {
    ok: true,
    value: false,
  });
});
