// A team-room call through the running app against the dev platform: the demo secretary answers
// the owner's call from the incoming-call toast, joins the simulated room, mutes, turns on the
// test-pattern camera and shares the desktop with the call-share windows up, then hangs up from
// those windows; a private PulseAudio carries the audio devices.
//   node room_call_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { captureWindow, clickButtonIn, LumoApp, rowColours, startDevPlatform, startNullPulse, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, pngDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && pngDir, 'usage: room_call_test.mjs <LumoDesktop> <repository root> <png dir>');
const SECRETARY = 'acc-demo-agent';
const ME = 'emp-demo-agent';
const OWNER = 'emp-demo-owner';
const TEAM_ROOM = 'room-demo-members';
// The camera's test pattern, left to right.
const WHITE = '#ffffff';
const YELLOW = '#ffff00';
const BLUE = '#0000ff';
const PATTERN_SOLIDS = ['#ffff00', '#00ffff', '#00ff00', '#ff00ff', '#ff0000', '#0000ff'];

let app;
let platform;
let pulse;
let callId;

before(async () => {
  pulse = startNullPulse();
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server, LUMO_CALL_TEST_CAMERA: 'pattern' });
  await app.driver.request('POST', app.driver.session('/window/rect'), { width: 1600, height: 1000 });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
});

function appLog() {
  try {
    return readFileSync(path.join(app.logDir, 'app.log'), 'utf8');
  } catch {
    return '';
  }
}

const page = (script, args = []) => app.driver.execute(script, args);
const requestsOf = async (operation) => (await platform.requests()).filter((entry) => entry.operationName === operation);

// Clicks the button of `scope` (a selector) whose accessible name or text is `name`; false when none.
const clickButton = (scope, name) => clickButtonIn(app, scope, name);

const rectOf = (selector) =>
  page(
    `const box = document.querySelector(arguments[0])?.getBoundingClientRect();
     return box ? { x: box.left, y: box.top, width: box.width, height: box.height } : null;`,
    [selector],
  );

// The pattern's bars, mirrored: blue comes before yellow, and most of the bars are there.
function showsMirroredBars(runs) {
  const bars = runs.filter((colour) => PATTERN_SOLIDS.includes(colour) || colour === WHITE);
  if (new Set(bars).size < 5) return false;
  return bars.indexOf(BLUE) >= 0 && bars.indexOf(YELLOW) > bars.indexOf(BLUE);
}

const mainPixels = (name) => captureWindow(visibleWindow('^LumoDesktop$'), path.join(pngDir, `room_call_${name}.png`));

function geometryOf(xid) {
  const out = execFileSync('xdotool', ['getwindowgeometry', '--shell', xid], { encoding: 'utf8' });
  return Object.fromEntries(
    out
      .trim()
      .split('\n')
      .map((line) => line.split('='))
      .map(([key, value]) => [key, Number(value)]),
  );
}

const netWmState = (xid) => execFileSync('xprop', ['-id', xid, '_NET_WM_STATE'], { encoding: 'utf8' });

it('signs the secretary in', async () => {
  const onceToken = await waitFor(async () => {
    const polls = await requestsOf('LoginWithQRcode');
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, 'the QR login poll');
  await platform.control('qr', 'POST', { onceToken, accountId: SECRETARY, status: 'Agree' });
  await waitFor(() => page(`return document.querySelectorAll('[data-testid="room-list"] > li').length > 0;`), 'the room list', 30000);
});

it("answers the owner's team-room call from the toast and joins the simulated room", async () => {
  const started = await platform.control('calls/start', 'POST', { roomId: TEAM_ROOM, accountId: 'acc-demo-owner', form: 'notice' });
  callId = started.call.callSessionId;
  await waitFor(
    () => page(`return document.querySelector('[data-testid="incoming-call-toast"]')?.dataset.callSessionId ?? null;`),
    'the incoming-call toast',
    20000,
  ).then((shown) => assert.equal(shown, callId));
  assert.equal(await clickButton('[data-testid="incoming-call-toast"]', '立即加入'), true);

  await waitFor(
    () => page(`return document.querySelector('[data-call-window]')?.getAttribute('aria-label') === '語音通話中';`),
    'the call window, connected',
    20000,
  );
  assert.equal(await page(`return document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"]') !== null;`), true);
  const joins = await requestsOf('JoinCall');
  assert.deepEqual(joins.at(-1)?.variables, { request: { callSessionId: callId } });
  await waitFor(() => appLog().includes(`[NativeCall] join requested livekit_url=sim://${callId} `), 'the sim join in the log');
  assert.ok(!appLog().includes(`tenant_tenant-demo_participant_${callId}_${ME}-pc|`), 'the token is never logged');

  // the owner, joined on the platform, has a tile beside mine
  await waitFor(() => page(`return document.querySelector('[data-call-window] [data-participant="${OWNER}"]') !== null;`), "the owner's tile");
});

it('mutes the microphone', async () => {
  assert.equal(await clickButton('[data-call-window] footer', '關閉麥克風'), true);
  await waitFor(
    () => page(`return document.querySelector('[data-call-window] [data-participant="${ME}"] [data-mic-state]')?.getAttribute('aria-label') ?? null;`).then((label) => label === '麥克風已靜音'),
    'my tile muted',
  );
  assert.equal(
    await page(`return [...document.querySelectorAll('[data-call-window] footer button')].some((b) => b.getAttribute('aria-label') === '開啟麥克風');`),
    true,
  );
  await waitFor(() => appLog().includes('[NativeCall] set microphone requested enabled=false'), 'the mute in the log');
});

it("turns the camera on: the pattern's bars, mirrored, in my tile", async () => {
  assert.equal(await clickButton('[data-call-window] footer', '開啟攝影機'), true);
  const surface = `[data-call-window] [data-camera-surface="${ME}"]`;
  const rect = await waitFor(() => rectOf(surface), 'my camera surface');
  await waitFor(() => showsMirroredBars(rowColours(mainPixels('camera'), rect)), 'the mirrored bars in my tile', 20000);
});

it('shares the desktop: the call-share windows are up, above and off the taskbar, my camera in the members window', async () => {
  const tiles = await page(`return document.querySelectorAll('[data-call-window] [data-participant]').length;`);
  assert.equal(await clickButton('[data-call-window] footer', '開始螢幕共享'), true);
  await waitFor(
    () => page(`return [...document.querySelectorAll('[role="dialog"] button')].some((b) => b.textContent.includes('桌面'));`),
    'the desktop among the sources',
    20000,
  );
  await page(`[...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.includes('桌面')).click();`);
  assert.equal(await clickButton('[role="dialog"]', '開始共享'), true);

  const controls = await waitFor(() => visibleWindow('^共享中$'), 'the "共享中" window', 20000);
  const members = await waitFor(() => visibleWindow('^通話成員$'), 'the "通話成員" window');
  const controlsBox = geometryOf(controls);
  assert.deepEqual([controlsBox.WIDTH, controlsBox.HEIGHT], [430, 118]);
  await waitFor(() => {
    const box = geometryOf(members);
    return box.WIDTH === 180 && box.HEIGHT === 56 + 136 * tiles;
  }, `a members window 180 wide and ${56 + 136 * tiles} high`);
  for (const xid of [controls, members]) {
    const state = netWmState(xid);
    assert.match(state, /_NET_WM_STATE_ABOVE/);
    assert.match(state, /_NET_WM_STATE_SKIP_TASKBAR/);
  }
  assert.equal(await page(`return document.querySelector('[data-call-window]') === null;`), true, 'the call window gives way to the share windows');

  // the shell draws my camera into my tile of the members window
  await waitFor(() => {
    const box = geometryOf(members);
    const image = captureWindow(members, path.join(pngDir, 'room_call_members.png'));
    for (let y = 60; y < box.HEIGHT - 8; y += 8) {
      if (showsMirroredBars(rowColours(image, { x: 0, y: y - 0.5, width: box.WIDTH, height: 1 }))) return true;
    }
    return false;
  }, 'the bars in the members window', 20000);
});

it('hangs up from the share windows: both close, the call is left, not ended, and the banner offers it again', async () => {
  const controls = visibleWindow('^共享中$');
  const box = geometryOf(controls);
  const endsBefore = (await requestsOf('EndCall')).length;
  // hovering opens the buttons; the red one hangs up
  execFileSync('xdotool', ['mousemove', '--sync', String(box.X + box.WIDTH / 2), String(box.Y + 20)]);
  const hangUp = await waitFor(() => {
    const image = captureWindow(controls, path.join(pngDir, 'room_call_controls.png'));
    let sumX = 0;
    let sumY = 0;
    let count = 0;
    for (let y = 0; y < image.height; y += 1) {
      for (let x = 0; x < image.width; x += 1) {
        const i = (y * image.width + x) * 3;
        if (image.rgb[i] === 0xdc && image.rgb[i + 1] === 0x26 && image.rgb[i + 2] === 0x26) {
          sumX += x;
          sumY += y;
          count += 1;
        }
      }
    }
    return count > 50 ? { x: Math.round(sumX / count), y: Math.round(sumY / count) } : null;
  }, 'the hang-up button of the "共享中" window');
  execFileSync('xdotool', ['mousemove', '--sync', String(box.X + hangUp.x), String(box.Y + hangUp.y), 'click', '1']);

  await waitFor(() => !visibleWindow('^共享中$') && !visibleWindow('^通話成員$'), 'both share windows closed', 20000);
  await waitFor(() => appLog().includes('[NativeCall] leave requested'), 'the leave in the log');
  const offer = await waitFor(
    () =>
      page(`const b = document.querySelector('[data-testid="chat-window"][data-room-id="${TEAM_ROOM}"] [data-testid="room-call-banner"]');
            return b && b.dataset.active === 'false' ? { id: b.dataset.callSessionId, join: [...b.querySelectorAll('button')].some((x) => x.textContent.trim() === '加入通話') } : null;`),
    'the banner offering the call',
  );
  assert.deepEqual(offer, { id: callId, join: true });
  assert.equal((await requestsOf('EndCall')).length, endsBefore, 'leaving does not end the call');
  assert.equal(await page(`return document.querySelector('[data-call-window]') === null;`), true);
});

it('a pushed end of the call hides the banner', async () => {
  await platform.control('calls/end', 'POST', { callSessionId: callId, event: 'End' });
  await waitFor(() => page(`return document.querySelector('[data-testid="room-call-banner"]') === null;`), 'no banner');
});
