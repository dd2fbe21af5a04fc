// A chat window's call control over the in-process dev platform and its real-time channel, signed
// in as the demo secretary, the shell's call commands scripted: starting a call, joining the one
// the banner offers, hanging up (leave or end for everybody) and answering from the toast.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { toast, Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it, onTestFinished, vi } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { useWindowStore } from '@/chat/stores/windowStore';
import { MessagesScreen } from '@/chat/ui/MessagesScreen';
import { installRealtime } from '@/realtime/installRealtime';
import type { SocketClient } from '@/realtime/socketClient';
import { useSocketClientForTests } from '@/realtime/socketSession';
import { platformPage, testSocketClient } from '@/realtime/testSupport';
import type { NativeCallEvent } from '@/shell';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { whenWindowsSettled } from '@/chat/windows/windowActions';
import { renderWithProviders } from '@/test/render';
import { syncTenantCallConfig } from '@/tenant/callConfigSync';
import { useTenantStore } from '@/tenant/tenantStore';
import { registerCallNamespace } from '../service/callNamespace';
import { isRoomCallConnected, resetCallStoreForTests, useCallStore } from '../store/callStore';
import { JOIN_CUE, LEAVE_CUE, RING_TONES } from '../toast/callTones';
import {
  announceIncomingCallAnswer,
  resetIncomingCallAnswersForTests,
} from '../toast/incomingCallAnswer';
import { recordingContext, type RecordingContext } from '../toast/testAudio';
import { scriptTestWindows } from '../panel/overlay/testWindows';

const devPlatform = withDevPlatform();
const TEAM_ROOM = 'room-demo-members';
const CUSTOMER_ROOM = 'room-svc-active-01';
const SECRETARY = 'acc-demo-agent';
const SECRETARY_MEMBER = 'emp-demo-agent';
let platform: DevPlatform;
let shell: FakeShell;
let client: SocketClient;
let events: NativeCallEvent[];
/** Every audio context the page made, in order. */
let audio: RecordingContext[];

function recordPageAudio(): void {
  audio = [];
  vi.stubGlobal(
    'AudioContext',
    class {
      constructor() {
        const context = recordingContext();
        audio.push(context);
        return context;
      }
    },
  );
}

const frequencies = (context: RecordingContext | undefined) =>
  context?.tones.map((tone) => tone.frequency);
const toneFrequencies = (tones: ReadonlyArray<readonly number[]>) => tones.map((tone) => tone[0]);
/** The contexts that played `tones` (a ring plays its tones once before repeating). */
const played = (tones: ReadonlyArray<readonly number[]>) =>
  audio.filter(
    (context) =>
      JSON.stringify(frequencies(context)?.slice(0, tones.length)) ===
      JSON.stringify(toneFrequencies(tones)),
  );

interface PlatformCall {
  callSessionId: string;
  roomId: string;
  status: string;
  members: Array<{ memberId: string; status: string }>;
}

/** The platform's log is kept across tests: count from a mark. */
const countOf = async (operation: string) => (await requestsOf(platform, operation)).length;

const platformCalls = async () =>
  (await control<{ calls: PlatformCall[] }>(platform, 'calls')).calls;

function scriptCallCommands(): void {
  events = [];
  for (const cmd of [
    'native_call_join',
    'native_call_leave',
    'native_call_set_microphone_enabled',
    'native_call_set_camera_enabled',
    'native_call_set_screen_share_enabled',
    'native_call_set_camera_stage_frames',
    'native_call_set_presentation_stage_frame',
    'native_call_drain_video_frames',
  ]) {
    shell.on(cmd, () => (cmd === 'native_call_drain_video_frames' ? [] : null));
  }
  shell.on('native_call_list_audio_devices', () => ({
    inputDevices: [],
    outputDevices: [],
    selectedInputDeviceId: null,
    selectedOutputDeviceId: null,
  }));
  shell.on('native_call_drain_events', () => events.splice(0));
}

const joins = () =>
  shell
    .commandCalls('native_call_join')
    .map((call) => (call.args as { input: Record<string, unknown> }).input);

function windowOf(roomId: string): HTMLElement {
  const found = screen
    .getAllByTestId('chat-window')
    .find((element) => element.dataset.roomId === roomId);
  if (!found) throw new Error(`no window of ${roomId}`);
  return found;
}

async function openRoom(roomId: string): Promise<HTMLElement> {
  renderWithProviders(
    <>
      <Routes>
        <Route path="/messages" element={<MessagesScreen />} />
      </Routes>
      <Toaster />
    </>,
    { route: `/messages?chatRoomId=${roomId}` },
  );
  await waitFor(() => expect(useWindowStore.getState().openWindows).toContain(roomId), {
    timeout: 10000,
  });
  return waitFor(() => windowOf(roomId));
}

async function startFromOther(body: Record<string, unknown>): Promise<string> {
  const answer = await control<{ call: { callSessionId: string } }>(
    platform,
    'calls/start',
    'POST',
    { accountId: 'acc-demo-owner', form: 'message', ...body },
  );
  return answer.call.callSessionId;
}

const banner = (frame: HTMLElement) => within(frame).queryByTestId('room-call-banner');
const shownBanner = (frame: HTMLElement) =>
  waitFor(() => within(frame).getByTestId('room-call-banner'));
/** The call window's hang-up button (the banner of a team call has one too). */
const callWindowHangUp = (frame: HTMLElement) =>
  within(frame)
    .queryAllByRole('button', { name: '離開通話' })
    .find((button) => !banner(frame)?.contains(button)) ?? null;
const callWindowShown = (frame: HTMLElement) => callWindowHangUp(frame) !== null;

async function inCall(frame: HTMLElement, roomId: string): Promise<void> {
  await waitFor(() => expect(isRoomCallConnected(roomId)(useCallStore.getState())).toBe(true), {
    timeout: 10000,
  });
  await waitFor(() => expect(callWindowShown(frame)).toBe(true));
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await platformPage(platform, () => {
    client = testSocketClient(platform);
    useSocketClientForTests(client);
    installRealtime();
    registerCallNamespace();
  });
  scriptCallCommands();
  recordPageAudio();
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  resetCallStoreForTests();
  resetIncomingCallAnswersForTests();
  await control(platform, 'chat/reseed', 'POST', {});
  await control(platform, 'calls/reset', 'POST');
  await signInWithOtp('912000111');
  await waitFor(() => expect(client.getConnectionState()).toBe('connected'));
}, 30000);

afterEach(() => {
  client.disconnect();
  // the toasts of one case must not show in the next
  toast.dismiss();
  vi.unstubAllGlobals();
});

describe('the call control of a chat window', { timeout: 40000 }, () => {
  it('starts a team call from the header, shows the call window first below the header, and leaving offers rejoining', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const [endsBefore, joinsBefore] = [await countOf('EndCall'), await countOf('JoinCall')];
    const action = await within(frame).findByTestId('room-call-action');
    expect(action.textContent).toContain('開始通話');
    fireEvent.click(action);

    await inCall(frame, TEAM_ROOM);
    const created = await requestsOf(platform, 'CreateCall');
    expect(created.at(-1)?.variables).toEqual({ request: { roomId: TEAM_ROOM } });
    const callId = useCallStore.getState().activeCall!.callId;
    expect(joins()).toEqual([
      expect.objectContaining({
        livekitUrl: `sim://${callId}`,
        microphoneEnabled: true,
        cameraEnabled: false,
        participantIdentity: SECRETARY_MEMBER,
      }),
    ]);
    expect(String(joins()[0]?.token)).toContain(`_participant_${callId}_`);
    const header = within(frame).getByTestId('chat-window-header');
    expect(header.nextElementSibling?.contains(callWindowHangUp(frame))).toBe(true);
    expect(within(frame).getByTestId('room-call-action').textContent).toContain('通話中');

    const status = (await platformCalls()).find((call) => call.callSessionId === callId)?.status;
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(0);
    expect((await platformCalls()).find((call) => call.callSessionId === callId)?.status).toBe(
      status,
    );
    const offer = await waitFor(() => {
      const shown = banner(frame);
      expect(shown?.dataset.callSessionId).toBe(callId);
      return shown!;
    });
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    expect(await countOf('JoinCall')).toBe(joinsBefore + 2);
    // in the call, the banner names it and offers no join
    await waitFor(() => expect(banner(frame)?.dataset.active).toBe('true'));
    expect(within(banner(frame)!).queryByRole('button', { name: '加入通話' })).toBeNull();
  });

  it("shows a member's avatar picture in the call window, initials for a member without one", async () => {
    await control(platform, 'calls/avatar', 'POST', {
      roomId: TEAM_ROOM,
      memberId: 'emp-demo-owner',
    });
    await startFromOther({ roomId: TEAM_ROOM });
    const frame = await openRoom(TEAM_ROOM);
    fireEvent.click(within(await shownBanner(frame)).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const tile = (identity: string) =>
      frame.querySelector<HTMLElement>(`[data-call-window] [data-participant="${identity}"]`);
    const picture = await waitFor(() => {
      const found = tile('emp-demo-owner')?.querySelector('img');
      expect(found).not.toBeNull();
      return found!;
    });
    expect(picture.getAttribute('src')).toMatch(/^data:image\/png;base64,iVBORw0KGgo/);
    expect(tile('emp-demo-owner')?.querySelector('[data-tile-name]')?.textContent).toBe(
      '示範擁有者',
    );
    expect(tile(SECRETARY_MEMBER)?.querySelector('img')).toBeNull();
    expect(tile(SECRETARY_MEMBER)?.textContent).toContain('示範');
  });

  it('the banner of the call I am in: its title, its leave button, and closing it', async () => {
    const frame = await openRoom(TEAM_ROOM);
    fireEvent.click(await within(frame).findByTestId('room-call-action'));
    await inCall(frame, TEAM_ROOM);
    const callId = useCallStore.getState().activeCall!.callId;
    const shown = await waitFor(() => {
      const found = banner(frame);
      expect(found?.dataset.active).toBe('true');
      return found!;
    });
    expect(shown.dataset.callSessionId).toBe(callId);
    // the call I created carries my name
    expect(within(shown).getByTestId('room-call-banner-text').textContent).toBe(
      '示範秘書正在語音通話',
    );
    expect(within(shown).queryByRole('button', { name: '加入通話' })).toBeNull();
    fireEvent.click(within(shown).getByRole('button', { name: '關閉通話提示' }));
    expect(banner(frame)).toBeNull();
    expect(callWindowShown(frame)).toBe(true);

    // after leaving, the banner is back offering the call
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    const offer = await shownBanner(frame);
    expect(offer.dataset.active).toBe('false');
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const endsBefore = await countOf('EndCall');
    const again = await waitFor(() => {
      const found = banner(frame);
      expect(found?.dataset.active).toBe('true');
      return found!;
    });
    // the banner's leave button only leaves a team call
    fireEvent.click(within(again).getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);
    await waitFor(() => expect(banner(frame)?.dataset.active).toBe('false'));
  });

  it("joins another member's team call from the banner, or closes the banner", async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    const offer = await shownBanner(frame);
    const createsBefore = await countOf('CreateCall');
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
      '示範擁有者正在語音通話',
    );
    // while another call is offered, the header asks which way to go instead of creating one
    fireEvent.click(within(frame).getByTestId('room-call-action'));
    const dialog = await screen.findByRole('dialog', { name: '加入通話' });
    expect(within(dialog).getByText('請選擇下方的通話操作。')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(await countOf('CreateCall')).toBe(createsBefore);

    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    const joined = await requestsOf(platform, 'JoinCall');
    expect(joined.at(-1)?.variables).toEqual({ request: { callSessionId: callId } });
    expect(joins()[0]?.livekitUrl).toBe(`sim://${callId}`);
    expect(useCallStore.getState().activeCall).toMatchObject({ callId, roomId: TEAM_ROOM });
  });

  it('closing the banner hides the offer of that call', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await startFromOther({ roomId: TEAM_ROOM });
    const offer = await shownBanner(frame);
    fireEvent.click(within(offer).getByRole('button', { name: '關閉通話提示' }));
    expect(banner(frame)).toBeNull();
  });

  it('rejects a customer call from the banner, or shows the refusal', async () => {
    const callId = await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    const offer = await shownBanner(frame);
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'RejectCall',
      msg: '拒接暫時不可用',
      times: 1,
    });
    fireEvent.click(within(offer).getByRole('button', { name: '拒絕' }));
    await screen.findByText('拒接暫時不可用');
    expect(banner(frame)).not.toBeNull();
    fireEvent.click(within(offer).getByRole('button', { name: '拒絕' }));
    await waitFor(() => expect(banner(frame)).toBeNull());
    const call = (await platformCalls()).find((item) => item.callSessionId === callId);
    expect(call?.members).toContainEqual(
      expect.objectContaining({ memberId: SECRETARY_MEMBER, status: 'Rejected' }),
    );
  });

  it('a refused start toasts the refusal and leaves no call and no media join', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'CreateCall',
      msg: '通話額度已用完',
      times: 1,
    });
    fireEvent.click(await within(frame).findByTestId('room-call-action'));
    await screen.findByText('通話額度已用完');
    expect(useCallStore.getState().activeCall).toBeNull();
    expect(joins()).toEqual([]);
    expect(callWindowShown(frame)).toBe(false);
    expect(within(frame).getByTestId('room-call-action').textContent).toContain('開始通話');
  });

  it.each([
    ['ends the call for everybody', null, true],
    ['only leaves while my account is in it from a phone', 'ios', false],
  ])('hanging up in a customer room %s', async (_name, otherDevice, ends) => {
    // the room's record, read when the window opens, names the callee
    const callId = await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    const endsBefore = await countOf('EndCall');
    const offer = await shownBanner(frame);
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toMatch(/正在語音來電$/);
    fireEvent.click(within(offer).getByRole('button', { name: '接聽' }));
    await inCall(frame, CUSTOMER_ROOM);
    // a customer room in its call shows no banner
    expect(banner(frame)).toBeNull();
    if (otherDevice) {
      const identity = `tenant_t_participant_${callId}_${SECRETARY_MEMBER}-${otherDevice}`;
      events.push({ type: 'participantConnected', participantIdentity: identity });
      // drained by the engine's next poll
      await waitFor(() => expect(events).toEqual([]));
      await act(() => new Promise((resolve) => setTimeout(resolve, 50)));
    }
    fireEvent.click(within(frame).getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    if (ends) {
      await waitFor(async () => expect(await countOf('EndCall')).toBe(endsBefore + 1));
      expect((await requestsOf(platform, 'EndCall')).at(-1)?.variables).toEqual({
        request: { callSessionId: callId },
      });
      const call = (await platformCalls()).find((item) => item.callSessionId === callId);
      expect(call?.status).not.toBe('Running');
      expect(banner(frame)).toBeNull();
    } else {
      expect(await countOf('EndCall')).toBe(endsBefore);
      await waitFor(() => expect(banner(frame)?.dataset.callSessionId).toBe(callId));
    }
  });

  it('joins in the window a call answered from the toast, and refuses one that has ended', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: callId });
    const frame = await openRoom(TEAM_ROOM);
    await inCall(frame, TEAM_ROOM);
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    fireEvent.click(callWindowHangUp(frame)!);
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());

    const ended = await startFromOther({ roomId: TEAM_ROOM });
    await control(platform, 'calls/end', 'POST', { callSessionId: ended, event: 'End' });
    const joinsBefore = (await requestsOf(platform, 'JoinCall')).length;
    act(() => announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: ended }));
    await screen.findByText('此通話已結束或狀態已更新');
    expect((await requestsOf(platform, 'JoinCall')).length).toBe(joinsBefore);
    expect(useCallStore.getState().activeCall).toBeNull();
  });
});

const pushDisconnect = (reason: string) => events.push({ type: 'disconnected', reason });

async function joinFromBanner(frame: HTMLElement, roomId: string, button = '加入通話') {
  const offer = await shownBanner(frame);
  fireEvent.click(within(offer).getByRole('button', { name: button }));
  await inCall(frame, roomId);
}

describe('the call control following the room', { timeout: 40000 }, () => {
  it('offers and rings a call announced by a notice, stops ringing when closed, and a pushed end ends it here with the leave cue', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    const offer = await shownBanner(frame);
    expect(offer.dataset.callSessionId).toBe(callId);
    expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
      '示範擁有者正在語音通話',
    );
    await waitFor(() => expect(played(RING_TONES)).toHaveLength(1));
    const ring = played(RING_TONES)[0]!;
    expect(ring.closed).toBe(false);

    // joining stops the ring and plays the join cue once
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    await inCall(frame, TEAM_ROOM);
    await waitFor(() => expect(ring.closed).toBe(true));
    await waitFor(() => expect(played(JOIN_CUE)).toHaveLength(1));
    expect(played(LEAVE_CUE)).toHaveLength(0);

    const endsBefore = await countOf('EndCall');
    await control(platform, 'calls/end', 'POST', { callSessionId: callId, event: 'End' });
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(played(LEAVE_CUE)).toHaveLength(1);
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(0);
    expect(await countOf('EndCall')).toBe(endsBefore);
    expect(banner(frame)).toBeNull();
    expect(played(RING_TONES)).toHaveLength(1);

    // another offer rings again; closing the banner silences it
    const next = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    await waitFor(() => expect(banner(frame)?.dataset.callSessionId).toBe(next));
    await waitFor(() => expect(played(RING_TONES)).toHaveLength(2));
    fireEvent.click(within(banner(frame)!).getByRole('button', { name: '關閉通話提示' }));
    await waitFor(() => expect(played(RING_TONES)[1]!.closed).toBe(true));
  });

  it('a switch of my call to my phone ends it here with the device named; a later takeover of that call is silent, of another call it says so', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    const endsBefore = await countOf('EndCall');
    await control(platform, 'calls/device-switch', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      sourceOsType: 'pc',
      targetOsType: 'ios',
    });
    await screen.findByText('通話已切換至iPhone');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
    expect(await countOf('EndCall')).toBe(endsBefore);

    // back on this device, the media server drops me for a duplicate identity: no word of it
    await joinFromBanner(frame, TEAM_ROOM);
    pushDisconnect('DUPLICATE_IDENTITY');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(screen.queryByText('通話已在其他設備接通')).toBeNull();

    await control(platform, 'calls/end', 'POST', { callSessionId: callId, event: 'End' });
    await waitFor(() => expect(banner(frame)).toBeNull());
    await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    pushDisconnect('DUPLICATE_IDENTITY');
    await screen.findByText('通話已在其他設備接通');
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(callWindowShown(frame)).toBe(false);
  });

  it('a switch naming another member, or to this kind of device, leaves my call running', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await joinFromBanner(frame, TEAM_ROOM);
    for (const body of [
      { accountId: 'acc-demo-owner', sourceOsType: 'pc', targetOsType: 'ios' },
      { accountId: SECRETARY, sourceOsType: 'ios', targetOsType: 'pc' },
    ])
      await control(platform, 'calls/device-switch', 'POST', { callSessionId: callId, ...body });
    // a pushed member notice goes after them on the same channel
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: 'acc-demo-owner',
      event: 'Leave',
    });
    await act(() => new Promise((resolve) => setTimeout(resolve, 300)));
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(screen.queryByText(/通話已切換至/)).toBeNull();
  });

  it('a toast answer while my account is in the call on a phone asks, and switching moves the call here', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      event: 'Join',
      osType: 'ios',
    });
    const frame = await openRoom(TEAM_ROOM);
    const joinsBefore = await countOf('JoinCall');
    act(() => announceIncomingCallAnswer({ roomId: TEAM_ROOM, callSessionId: callId }));
    const dialog = await screen.findByRole('dialog', { name: '選擇通話設備' });
    expect(within(dialog).getByRole('button', { name: '加入當前設備' })).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '切換設備' }));
    await inCall(frame, TEAM_ROOM);
    expect(screen.queryByRole('dialog')).toBeNull();
    expect((await requestsOf(platform, 'SwitchCallDevice')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
    expect(await countOf('JoinCall')).toBe(joinsBefore);
    expect(useCallStore.getState().activeCall).toMatchObject({ callId, roomId: TEAM_ROOM });
    expect(joins().at(-1)?.livekitUrl).toBe(`sim://${callId}`);
  });

  it('the banner of a call my account is in on a phone says so and its join asks first', async () => {
    const callId = await startFromOther({ roomId: TEAM_ROOM, form: 'notice' });
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    await control(platform, 'calls/member', 'POST', {
      callSessionId: callId,
      accountId: SECRETARY,
      event: 'Join',
      osType: 'ios',
    });
    const offer = await shownBanner(frame);
    await waitFor(() =>
      expect(within(offer).getByTestId('room-call-banner-text').textContent).toBe(
        '目前帳號已有其他設備正在通話',
      ),
    );
    fireEvent.click(within(offer).getByRole('button', { name: '加入通話' }));
    const dialog = await screen.findByRole('dialog', { name: '選擇通話設備' });
    fireEvent.click(within(dialog).getByRole('button', { name: '加入當前設備' }));
    await inCall(frame, TEAM_ROOM);
    expect((await requestsOf(platform, 'JoinCall')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
  });
});

async function startTeamCall(frame: HTMLElement): Promise<string> {
  fireEvent.click(await within(frame).findByTestId('room-call-action'));
  await inCall(frame, TEAM_ROOM);
  return useCallStore.getState().activeCall!.callId;
}

function closeChatWindow(frame: HTMLElement): void {
  const header = within(frame).getByTestId('chat-window-header');
  fireEvent.click(within(header).getByRole('button', { name: '更多' }));
  fireEvent.click(within(frame).getByRole('menuitem', { name: '關閉聊天室' }));
}

const minimizedBar = () => document.querySelector<HTMLElement>('[data-call-minimized]');

describe('the call window beyond the chat window', { timeout: 40000 }, () => {
  it('closing the window of a running call keeps the call, minimised, until I hang up', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    const leavesBefore = shell.commandCalls('native_call_leave').length;
    closeChatWindow(frame);
    await waitFor(() => expect(useWindowStore.getState().openWindows).not.toContain(TEAM_ROOM));
    expect(
      screen.queryAllByTestId('chat-window').filter((shown) => shown.dataset.roomId === TEAM_ROOM),
    ).toEqual([]);
    const bar = await waitFor(() => {
      const shown = minimizedBar();
      expect(shown).not.toBeNull();
      return shown!;
    });
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(shell.commandCalls('native_call_leave').length).toBe(leavesBefore);

    fireEvent.click(within(bar).getByRole('button', { name: '還原通話窗口' }));
    await waitFor(() => expect(minimizedBar()).toBeNull());
    fireEvent.click(screen.getByRole('button', { name: '離開通話' }));
    await waitFor(() => expect(useCallStore.getState().activeCall).toBeNull());
    expect(shell.commandCalls('native_call_leave').length).toBeGreaterThan(leavesBefore);
    await waitFor(() => expect(screen.queryByRole('button', { name: '離開通話' })).toBeNull());
  });

  it('the minimised call of a closed customer room leads back to its chat window', async () => {
    await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    const frame = await openRoom(CUSTOMER_ROOM);
    await joinFromBanner(frame, CUSTOMER_ROOM, '接聽');
    closeChatWindow(frame);
    const bar = await waitFor(() => {
      const shown = minimizedBar();
      expect(shown).not.toBeNull();
      return shown!;
    });
    fireEvent.click(within(bar).getByRole('button', { name: '返回聊天室' }));
    await waitFor(() => expect(useWindowStore.getState().openWindows).toContain(CUSTOMER_ROOM));
    const reopened = await waitFor(() => windowOf(CUSTOMER_ROOM));
    // the same call control, now in its window again
    await waitFor(() => expect(callWindowShown(reopened)).toBe(true));
    expect(minimizedBar()).toBeNull();
    expect(isRoomCallConnected(CUSTOMER_ROOM)(useCallStore.getState())).toBe(true);
  });

  it('a camera the system refuses opens the permission dialog; a busy camera says so', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await startTeamCall(frame);
    const failures = ['Permission denied by system', 'Could not start video source'];
    shell.on('native_call_set_camera_enabled', () => {
      throw new Error(failures.shift() ?? 'unexpected');
    });
    fireEvent.click(within(frame).getByRole('button', { name: '開啟攝影機' }));
    const dialog = await screen.findByRole('dialog', { name: '攝像頭權限提示' });
    expect(within(dialog).getByText('LumoDesktop 需要攝影機權限')).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(screen.queryByRole('dialog')).toBeNull();

    fireEvent.click(within(frame).getByRole('button', { name: '開啟攝影機' }));
    await screen.findByText('攝像頭暫時不可用，請確認設備未被其他應用佔用後重試');
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(within(frame).getByRole('button', { name: '開啟攝影機' })).toBeTruthy();
  });

  it('records a team call as the recording notices say, and shows a refused start', async () => {
    const before = await control<{ callConfig: { enableRecording: boolean } }>(
      platform,
      'calls/config',
      'POST',
      {},
    );
    onTestFinished(async () => {
      await control(platform, 'calls/config', 'POST', {
        enableRecording: before.callConfig.enableRecording,
      });
    });
    await control(platform, 'calls/config', 'POST', { enableRecording: true });
    await act(() =>
      syncTenantCallConfig(useTenantStore.getState().context!.currentTenantId!, { force: true }),
    );
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    // the platform stops offering recording before the client hears of it
    await control(platform, 'calls/config', 'POST', { enableRecording: false });
    fireEvent.click(await within(frame).findByRole('button', { name: '開始錄音' }));
    await screen.findByText('此團隊未開通通話錄音');
    expect(within(frame).queryByText('錄音中')).toBeNull();

    await control(platform, 'calls/config', 'POST', { enableRecording: true });
    fireEvent.click(await within(frame).findByRole('button', { name: '開始錄音' }));
    await within(frame).findByText('錄音中');
    expect((await requestsOf(platform, 'StartCallRecording')).at(-1)?.variables).toEqual({
      request: { callSessionId: callId },
    });
    fireEvent.click(within(frame).getByRole('button', { name: '結束錄音' }));
    await within(frame).findByRole('button', { name: '開始錄音' });
    expect(within(frame).queryByText('錄音中')).toBeNull();
    // a recording started elsewhere shows here too
    await control(platform, 'calls/recording', 'POST', { callSessionId: callId, event: 'Start' });
    await within(frame).findByText('錄音中');
  });
});

describe('calls with the customer', { timeout: 40000 }, () => {
  it('invites the customer from the composer, and shows a refused invitation', async () => {
    const frame = await openRoom(CUSTOMER_ROOM);
    const openInvitation = async () => {
      const composer = within(frame).getByTestId('composer');
      fireEvent.click(within(composer).getByRole('button', { name: '更多' }));
      fireEvent.click(await within(composer).findByRole('button', { name: '邀請通話' }));
      return within(frame).findByRole('dialog', { name: '發送通話邀請' });
    };
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'SendCallInvitation',
      msg: '客戶暫時無法接收邀請',
      times: 1,
    });
    let dialog = await openInvitation();
    expect(
      within(dialog).getByText('確定要向此客戶發送通話邀請嗎？邀請連結有效期限為 7 天。'),
    ).toBeTruthy();
    fireEvent.click(within(dialog).getByRole('button', { name: '確認發送' }));
    await screen.findByText('客戶暫時無法接收邀請');
    expect(within(frame).getByRole('dialog', { name: '發送通話邀請' })).toBe(dialog);
    fireEvent.click(within(dialog).getByRole('button', { name: '取消' }));
    expect(within(frame).queryByRole('dialog')).toBeNull();

    const before = (await control<{ invitations: unknown[] }>(platform, 'calls')).invitations;
    dialog = await openInvitation();
    fireEvent.click(within(dialog).getByRole('button', { name: '確認發送' }));
    await screen.findByText('通話邀請已發送');
    await waitFor(() => expect(within(frame).queryByRole('dialog')).toBeNull());
    expect(within(frame).queryByTestId('more-panel')).toBeNull();
    const after = (await control<{ invitations: Array<{ roomId: string }> }>(platform, 'calls'))
      .invitations;
    expect(after.length).toBe(before.length + 1);
    expect(after.at(-1)?.roomId).toBe(CUSTOMER_ROOM);
  });

  it('a team room offers no invitation', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const composer = await within(frame).findByTestId('composer');
    fireEvent.click(within(composer).getByRole('button', { name: '更多' }));
    await within(frame).findByTestId('more-panel');
    expect(within(frame).queryByRole('button', { name: '邀請通話' })).toBeNull();
  });

  it.each([
    ['joined through an invitation, without camera and share', 'invite-77', false],
    ['joined without one, with both', undefined, true],
  ])('a customer call %s', async (_name, invitationId, media) => {
    await startFromOther({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY, invitationId });
    const frame = await openRoom(CUSTOMER_ROOM);
    await joinFromBanner(frame, CUSTOMER_ROOM, '接聽');
    const capabilities = useCallStore.getState().activeCall!.capabilities;
    expect([capabilities.canPublishVideo, capabilities.canShareScreen]).toEqual([media, media]);
    expect(within(frame).queryByRole('button', { name: '開啟攝影機' }) !== null).toBe(media);
    expect(within(frame).queryByRole('button', { name: '開始螢幕共享' }) !== null).toBe(media);
    expect(within(frame).getByRole('button', { name: '關閉麥克風' })).toBeTruthy();
  });
});

describe('screen shares in a call', { timeout: 40000 }, () => {
  const shareCommands = () =>
    shell
      .commandCalls('native_call_set_screen_share_enabled')
      .map((call) => (call.args as { enabled?: boolean }).enabled);

  async function shareDesktop(frame: HTMLElement): Promise<void> {
    shell.on('native_call_list_screen_share_sources', () => [
      { id: 'screen:0', kind: 'display', name: '桌面', detail: null, previewUrl: null },
    ]);
    fireEvent.click(within(frame).getByRole('button', { name: '開始螢幕共享' }));
    fireEvent.click(await screen.findByText('桌面'));
    fireEvent.click(screen.getByRole('button', { name: '開始共享' }));
    await waitFor(() => expect(shareCommands().at(-1)).toBe(true));
  }

  it('sharing in a team call puts up the call-share windows, whose buttons act on the call', async () => {
    const windows = scriptTestWindows(shell);
    const frame = await openRoom(TEAM_ROOM);
    await startTeamCall(frame);
    await shareDesktop(frame);
    await waitFor(() =>
      expect([...windows.open.keys()].sort()).toEqual([
        'call-share-controls',
        'call-share-members',
      ]),
    );
    // the windows stand in for the in-page call window
    await waitFor(() => expect(screen.queryByText('共享中')).toBeNull());
    const members = windows.delivered.filter((entry) => entry.target === 'call-share-members');
    expect(members.at(-1)?.payload).toMatchObject({
      microphoneEnabled: true,
      participants: [expect.objectContaining({ identity: SECRETARY_MEMBER, isLocal: true })],
    });

    windows.shell.emit('call-share-overlay-action', { action: 'toggle-microphone' });
    await waitFor(() =>
      expect(
        shell
          .commandCalls('native_call_set_microphone_enabled')
          .map((call) => (call.args as { enabled?: boolean }).enabled)
          .at(-1),
      ).toBe(false),
    );
    windows.shell.emit('call-share-overlay-action', { action: 'stop-share' });
    await waitFor(() => expect(shareCommands().at(-1)).toBe(false));
    await waitFor(() => expect(windows.open.size).toBe(0));
    expect(isRoomCallConnected(TEAM_ROOM)(useCallStore.getState())).toBe(true);
    expect(within(frame).getByRole('button', { name: '開啟麥克風' })).toBeTruthy();
  });

  it('a remote share while I share stops mine and presents theirs', async () => {
    const frame = await openRoom(TEAM_ROOM);
    const callId = await startTeamCall(frame);
    shell.on('native_call_list_screen_share_sources', () => [
      { id: 'screen:0', kind: 'display', name: '桌面', detail: null, previewUrl: null },
    ]);
    fireEvent.click(within(frame).getByRole('button', { name: '開始螢幕共享' }));
    fireEvent.click(await screen.findByText('桌面'));
    fireEvent.click(screen.getByRole('button', { name: '開始共享' }));
    await waitFor(() => expect(shareCommands()).toEqual([true]));
    await screen.findByText('共享中');

    const owner = `tenant_tenant-demo_participant_${callId}_emp-demo-owner-pc`;
    events.push(
      { type: 'participantConnected', participantIdentity: owner, participantName: '示範擁有者' },
      {
        type: 'trackSubscribed',
        participantIdentity: owner,
        trackSid: 'TR_share',
        trackKind: 'video',
        source: 'screen_share',
      },
    );
    await waitFor(() => expect(shareCommands()).toEqual([true, false]));
    await within(frame).findByRole('button', { name: '開始螢幕共享' });
    expect(screen.queryByText('共享中')).toBeNull();
    await within(frame).findByText('示範擁有者 正在共享螢幕');
  });
});

describe('the call line of the messages', { timeout: 40000 }, () => {
  it('asks how to join an offered call, and brings back the minimised call', async () => {
    const frame = await openRoom(TEAM_ROOM);
    await act(() => whenWindowsSettled());
    const callId = await startFromOther({ roomId: TEAM_ROOM });
    await shownBanner(frame);
    const line = await within(frame).findByTestId('call-join');
    const createsBefore = await countOf('CreateCall');
    fireEvent.click(line);
    const dialog = await screen.findByRole('dialog', { name: '加入通話' });
    fireEvent.click(within(dialog).getByRole('button', { name: '加入' }));
    await inCall(frame, TEAM_ROOM);
    expect(useCallStore.getState().activeCall?.callId).toBe(callId);
    expect(await countOf('CreateCall')).toBe(createsBefore);

    fireEvent.click(within(frame).getByRole('button', { name: '縮小通話窗口' }));
    await waitFor(() => expect(minimizedBar()).not.toBeNull());
    fireEvent.click(within(frame).getByTestId('call-join'));
    await waitFor(() => expect(minimizedBar()).toBeNull());
    expect(callWindowShown(frame)).toBe(true);
  });
});
