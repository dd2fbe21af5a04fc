// A call from the main window's page through the real LumoDesktop and libLumoNativeCallCore:
// a simulated room with an echo participant, a test-pattern camera, a private PulseAudio with a
// null sink and source, and an xmessage window of a known colour to share.
//   node call_bridge_test.mjs <LumoDesktop> <png dir>
//
// The media steps (camera, screen share, audio devices, the native stages) need a library that
// carries them. When the library answers such a step with its own "native call method
// unavailable: …" text, the step is reported as skipped with that answer; any other answer is
// checked.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { captureWindow, LumoApp, rowColours, startNullPulse, visibleWindow, waitFor } from './app_driver.mjs';

const [appBinary, pngDir] = process.argv.slice(2);
assert.ok(appBinary && pngDir, 'usage: call_bridge_test.mjs <LumoDesktop> <png dir>');

const SHARE_COLOUR = '#ff00ff';
const SHARE_TITLE = 'LumoCallShareTarget';
const STAGE = { x: 40, y: 60, width: 480, height: 270, viewportWidth: 0, viewportHeight: 0 };

let app;
let pulse;
let shareWindow;
// What the pixels must show before the leave: set once the library drew them.
let tilesDrawn = false;
let presentationDrawn = false;
let firstDrain = [];

function appLog() {
  try {
    return readFileSync(path.join(app.logDir, 'app.log'), 'utf8');
  } catch {
    return '';
  }
}

async function drain() {
  return app.value('native_call_drain_events', {});
}

// Drains until an event matching `want` arrives (events of earlier drains are kept in `seen`).
async function waitForEvent(want, what, seen = []) {
  await waitFor(async () => {
    seen.push(...(await drain()));
    return seen.some(want);
  }, what);
  return seen.find(want);
}

// The answer of a media command; null, with the step skipped and the library's answer as the
// reason, when the library in use does not carry that method yet.
async function mediaStep(t, cmd, args) {
  const answer = await app.invoke(cmd, args);
  if (!answer.ok && /^native call method unavailable: /.test(String(answer.error))) {
    t.skip(`the library answered: ${answer.error}`);
    return null;
  }
  return answer;
}

function mainWindowPixels(name) {
  const xid = visibleWindow('^LumoDesktop$');
  assert.ok(xid, 'the main window is visible');
  return captureWindow(xid, path.join(pngDir, `call_bridge_${name}.png`));
}

before(async () => {
  pulse = startNullPulse();
  app = await LumoApp.start(appBinary, undefined, {
    PULSE_SERVER: pulse.server,
    LUMO_CALL_TEST_CAMERA: 'pattern',
    LUMO_CALL_TEST_SIM_ECHO: 'echo|Echo',
  });
  const viewport = await app.driver.execute('return [window.innerWidth, window.innerHeight];');
  [STAGE.viewportWidth, STAGE.viewportHeight] = viewport;
});

after(async () => {
  await app?.stop();
  shareWindow?.kill('SIGTERM');
  pulse?.stop();
});

it('logs the loaded library at start-up', async () => {
  await waitFor(() => appLog().includes('[NativeCallCore] loaded version=LumoNativeCallCore/1'), 'the loaded line');
});

it('joins a simulated room from the main window with the microphone on', async () => {
  const joined = await app.invoke('native_call_join', {
    input: {
      livekitUrl: 'sim://e2e',
      token: 'agent|Agent',
      microphoneEnabled: true,
      participantIdentity: 'agent',
      participantName: 'Agent',
    },
  });
  assert.deepEqual(joined, { ok: true, value: null });
  assert.match(
    appLog(),
    /\[NativeCall\] join requested livekit_url=sim:\/\/e2e microphone_enabled=Some\(true\) camera_enabled=None participant_identity=Some\("agent"\) participant_name=Some\("Agent"\) token_provided=true/,
  );
  assert.ok(!appLog().includes('agent|Agent'), 'the token is never logged');
  firstDrain = await drain();
  assert.ok(Array.isArray(firstDrain));
});

it('reports the echo participant with every key of the event', async (t) => {
  const connected = firstDrain.find((e) => e.type === 'participantConnected' && e.participantIdentity === 'echo');
  if (!connected) {
    // The library in use may not place the echo participant yet; its media answer says so.
    const answer = await mediaStep(t, 'native_call_set_camera_enabled', { enabled: false });
    if (!answer) return;
    assert.fail(`no participantConnected for "echo" in ${JSON.stringify(firstDrain)}`);
  }
  assert.deepEqual(connected, {
    type: 'participantConnected',
    participantIdentity: 'echo',
    participantName: 'Echo',
    trackSid: null,
    trackKind: null,
    source: null,
    isSpeaking: null,
    isMuted: null,
    error: null,
    reason: null,
  });
});

it('reports the microphone switching off and on as trackMuted and trackUnmuted', async () => {
  assert.deepEqual(await app.invoke('native_call_set_microphone_enabled', { enabled: false }), { ok: true, value: null });
  const muted = await waitForEvent((e) => e.type === 'trackMuted' && e.participantIdentity === 'agent', 'trackMuted');
  assert.equal(muted.source, 'microphone');
  assert.equal(muted.isMuted, true);
  assert.deepEqual(await app.invoke('native_call_set_microphone_enabled', { enabled: true }), { ok: true, value: null });
  const unmuted = await waitForEvent((e) => e.type === 'trackUnmuted' && e.participantIdentity === 'agent', 'trackUnmuted');
  assert.equal(unmuted.source, 'microphone');
  assert.match(appLog(), /\[NativeCall\] set microphone requested enabled=false/);
});

it('subscribes the echo camera and draws both tiles, mirrored where asked', async (t) => {
  const answer = await mediaStep(t, 'native_call_set_camera_enabled', { enabled: true });
  if (!answer) return;
  assert.deepEqual(answer, { ok: true, value: null });
  const subscribed = await waitForEvent(
    (e) => e.type === 'trackSubscribed' && e.participantIdentity === 'echo' && e.source === 'camera',
    'the echo camera',
  );
  assert.equal(subscribed.trackKind, 'video');

  const tile = (identity, x, mirrored) => ({
    participantIdentity: identity,
    x,
    y: 360,
    width: 320,
    height: 180,
    viewportWidth: STAGE.viewportWidth,
    viewportHeight: STAGE.viewportHeight,
    mirrored,
    displayName: identity,
    showDisplayName: false,
    isSpeaking: false,
    isSharingScreen: false,
    recordingActive: false,
  });
  const frames = [tile('agent', 40, true), tile('echo', 400, false)];
  assert.deepEqual(await app.invoke('native_call_set_camera_stage_frames', { frames }), { ok: true, value: null });
  let agentRow = [];
  let echoRow = [];
  await waitFor(() => {
    const image = mainWindowPixels('tiles');
    agentRow = rowColours(image, frames[0]);
    echoRow = rowColours(image, frames[1]);
    return agentRow.length >= 4 && echoRow.length >= 4;
  }, 'the bars in both tiles');
  // The same pattern, one of them mirrored.
  assert.deepEqual(agentRow, [...echoRow].reverse());
  tilesDrawn = true;
});

it('lists the desktop and the xmessage window as sources and shares the window', async (t) => {
  shareWindow = spawn('xmessage', ['-title', SHARE_TITLE, '-bg', SHARE_COLOUR, '-geometry', '400x300+1200+100', ' '], {
    stdio: 'ignore',
  });
  await waitFor(() => visibleWindow(`^${SHARE_TITLE}$`), 'the xmessage window');
  const answer = await mediaStep(t, 'native_call_list_screen_share_sources', {});
  if (!answer) return;
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const sources = answer.value;
  const desktop = sources.find((s) => s.kind === 'display');
  assert.equal(desktop?.name, '桌面');
  assert.equal(desktop?.detail, '1920 x 1080');
  // A window is named after its owner (WM_CLASS) and described by its title.
  const target = sources.find((s) => s.kind === 'window' && s.detail === SHARE_TITLE);
  assert.ok(target, `the xmessage window among ${JSON.stringify(sources.map((s) => s.detail))}`);
  assert.equal(target.name, 'Xmessage');
  for (const source of sources) assert.deepEqual(Object.keys(source).sort(), ['detail', 'id', 'kind', 'name', 'previewUrl']);

  assert.deepEqual(
    await app.invoke('native_call_set_screen_share_enabled', { enabled: true, source: { id: target.id, kind: target.kind } }),
    { ok: true, value: null },
  );
  await waitForEvent((e) => e.type === 'trackSubscribed' && e.source === 'screen_share', 'the shared screen');
  assert.deepEqual(await app.invoke('native_call_set_presentation_stage_frame', { frame: STAGE }), { ok: true, value: null });
  await waitFor(() => {
    const row = rowColours(mainWindowPixels('presentation'), STAGE);
    return row.includes(SHARE_COLOUR);
  }, 'the shared colour on the presentation stage');
  presentationDrawn = true;
});

it('lists and selects audio devices', async (t) => {
  const answer = await mediaStep(t, 'native_call_list_audio_devices', {});
  if (!answer) return;
  assert.equal(answer.ok, true, JSON.stringify(answer));
  const devices = answer.value;
  assert.deepEqual(Object.keys(devices).sort(), ['inputDevices', 'outputDevices', 'selectedInputDeviceId', 'selectedOutputDeviceId']);
  const input = devices.inputDevices.find((d) => d.id.includes('lumo_e2e_source'));
  const output = devices.outputDevices.find((d) => d.id.includes('lumo_e2e_sink'));
  assert.ok(input && output, JSON.stringify(devices));
  assert.deepEqual(await app.invoke('native_call_set_audio_input_device', { deviceId: input.id }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('native_call_set_audio_output_device', { deviceId: output.id }), { ok: true, value: null });
  assert.deepEqual(await app.invoke('native_call_set_audio_input_device', { deviceId: 'no-such-device' }), {
    ok: false,
    error: 'input device not found',
  });
  const selected = await app.value('native_call_list_audio_devices', {});
  assert.equal(selected.selectedInputDeviceId, input.id);
  assert.equal(selected.selectedOutputDeviceId, output.id);
});

it('leaves: the tiles go and nothing is left to drain', async () => {
  assert.deepEqual(await app.invoke('native_call_leave', {}), { ok: true, value: null });
  assert.deepEqual(await drain(), []);
  assert.deepEqual(await app.invoke('native_call_drain_video_frames', {}), { ok: true, value: [] });
  if (tilesDrawn || presentationDrawn) {
    const tileGone = (image) => !tilesDrawn || rowColours(image, { x: 40, y: 360, width: 320, height: 180 }).length < 4;
    const presentationGone = (image) => !presentationDrawn || !rowColours(image, STAGE).includes(SHARE_COLOUR);
    await waitFor(() => {
      const image = mainWindowPixels('left');
      return tileGone(image) && presentationGone(image);
    }, 'the agent tile and the presentation gone from the window');
  }
  // A command that needs a room is refused by the library, with its text unchanged.
  assert.deepEqual(await app.invoke('native_call_set_microphone_enabled', { enabled: true }), {
    ok: false,
    error: 'room is not connected',
  });
  assert.match(appLog(), /\[NativeCall\] core command failed method=setMicrophoneEnabled error=room is not connected/);
});
