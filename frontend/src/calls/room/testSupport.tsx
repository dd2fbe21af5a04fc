// The harness of the call-control tests: a chat window over the in-process dev platform and its
// real-time channel, signed in as the demo secretary, the shell's call commands scripted and the
// page's audio recorded.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { toast, Toaster } from 'sonner';
import { afterEach, beforeEach, expect, vi } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { useWindowStore } from '@/chat/stores/windowStore';
import { MessagesScreen } from '@/chat/ui/MessagesScreen';
import { installRealtime } from '@/sync/installRealtime';
import type { SocketClient } from '@/realtime/socketClient';
import { useSocketClientForTests } from '@/realtime/socketSession';
import { platformPage, testSocketClient } from '@/realtime/testSupport';
import type { NativeCallEvent } from '@/shell';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { registerCallNamespace } from '../service/callNamespace';
import { isRoomCallConnected, resetCallStoreForTests, useCallStore } from '../store/callStore';
import { resetIncomingCallAnswersForTests } from '../toast/incomingCallAnswer';
import { recordingContext, type RecordingContext } from '../toast/testAudio';

export const TEAM_ROOM = 'room-demo-members';
export const CUSTOMER_ROOM = 'room-svc-active-01';
export const SECRETARY = 'acc-demo-agent';
export const SECRETARY_MEMBER = 'emp-demo-agent';
export let platform: DevPlatform;
export let shell: FakeShell;
export let client: SocketClient;
export let events: NativeCallEvent[];
/** Every audio context the page made, in order. */
export let audio: RecordingContext[];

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
export const played = (tones: ReadonlyArray<readonly number[]>) =>
  audio.filter(
    (context) =>
      JSON.stringify(frequencies(context)?.slice(0, tones.length)) ===
      JSON.stringify(toneFrequencies(tones)),
  );

export interface PlatformCall {
  callSessionId: string;
  roomId: string;
  status: string;
  members: Array<{ memberId: string; status: string }>;
}

/** The platform's log is kept across tests: count from a mark. */
export const countOf = async (operation: string) => (await requestsOf(platform, operation)).length;

export const platformCalls = async () =>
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

export const joins = () =>
  shell
    .commandCalls('native_call_join')
    .map((call) => (call.args as { input: Record<string, unknown> }).input);

export function windowOf(roomId: string): HTMLElement {
  const found = screen
    .getAllByTestId('chat-window')
    .find((element) => element.dataset.roomId === roomId);
  if (!found) throw new Error(`no window of ${roomId}`);
  return found;
}

export async function openRoom(roomId: string): Promise<HTMLElement> {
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

export async function startFromOther(body: Record<string, unknown>): Promise<string> {
  const answer = await control<{ call: { callSessionId: string } }>(
    platform,
    'calls/start',
    'POST',
    { accountId: 'acc-demo-owner', form: 'message', ...body },
  );
  return answer.call.callSessionId;
}

export const banner = (frame: HTMLElement) => within(frame).queryByTestId('room-call-banner');
export const shownBanner = (frame: HTMLElement) =>
  waitFor(() => within(frame).getByTestId('room-call-banner'));
/** The call window's hang-up button (the banner of a team call has one too). */
export const callWindowHangUp = (frame: HTMLElement) =>
  within(frame)
    .queryAllByRole('button', { name: '離開通話' })
    .find((button) => !banner(frame)?.contains(button)) ?? null;
export const callWindowShown = (frame: HTMLElement) => callWindowHangUp(frame) !== null;

export async function inCall(frame: HTMLElement, roomId: string): Promise<void> {
  await waitFor(() => expect(isRoomCallConnected(roomId)(useCallStore.getState())).toBe(true), {
    timeout: 10000,
  });
  await waitFor(() => expect(callWindowShown(frame)).toBe(true));
}

export const pushDisconnect = (reason: string) => events.push({ type: 'disconnected', reason });

/**
 * Queues engine events and waits until they are applied: a poll took them, and a later poll has
 * begun (one poll runs at a time, so the one that took them has ended).
 */
export async function applyEngineEvents(...queued: NativeCallEvent[]): Promise<void> {
  const polls = () => shell.commandCalls('native_call_drain_events').length;
  events.push(...queued);
  await waitFor(() => expect(events).toEqual([]), { timeout: 10000 });
  const taken = polls();
  await waitFor(() => expect(polls()).toBeGreaterThan(taken), { timeout: 10000 });
}

export async function joinFromBanner(frame: HTMLElement, roomId: string, button = '加入通話') {
  const offer = await shownBanner(frame);
  fireEvent.click(within(offer).getByRole('button', { name: button }));
  await inCall(frame, roomId);
}

/**
 * The dev platform of the file (started once), and before each case: the page signed in as the
 * demo secretary with the real-time channel connected, the call commands scripted and the page's
 * audio recorded.
 */
export function setUpRoomCallHarness(): void {
  const devPlatform = withDevPlatform();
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
}
