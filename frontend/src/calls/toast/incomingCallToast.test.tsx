// The incoming-call toast over the in-process dev platform and its real-time channel, signed in
// as the demo secretary: which offers it shows, its text and buttons, the ring, hiding on the
// call's end, rejecting, and answering through the messages view to the room's window.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { Route, Routes } from 'react-router-dom';
import { Toaster } from 'sonner';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { useWindowStore } from '@/chat/stores/windowStore';
import { followMainWindowState, mainWindowState } from '@/chat/incoming/mainWindowState';
import { MessagesScreen } from '@/chat/ui/MessagesScreen';
import { openWindow } from '@/chat/windows/windowActions';
import { installRealtime } from '@/sync/installRealtime';
import type { SocketClient } from '@/realtime/socketClient';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { useSocketClientForTests } from '@/realtime/socketSession';
import { platformPage, testSocketClient } from '@/realtime/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { useTenantStore } from '@/tenant/tenantStore';
import { registerCallNamespace } from '../service/callNamespace';
import type { IncomingCallAnswer } from '../callTypes';
import { createCallTones } from './callTones';
import {
  INCOMING_CALL_ANSWER_EVENT,
  resetIncomingCallAnswersForTests,
  takePendingIncomingCallAnswer,
} from './incomingCallAnswer';
import { IncomingCallToastHost } from './IncomingCallToastHost';
import { recordingFactory, type RecordingContext } from './testAudio';

const devPlatform = withDevPlatform();
const TEAM_ROOM = 'room-demo-members';
const CUSTOMER_ROOM = 'room-svc-active-01';
const SECRETARY = 'acc-demo-agent';
let platform: DevPlatform;
let client: SocketClient;
let shell: FakeShell;
let audio: { made: RecordingContext[] };

const toastEl = () => screen.queryByTestId('incoming-call-toast');
const ringing = () => audio.made.some((context) => !context.closed);

async function start(body: Record<string, unknown>): Promise<string> {
  const answer = await control<{ call: { callSessionId: string } }>(
    platform,
    'calls/start',
    'POST',
    {
      accountId: 'acc-demo-owner',
      form: 'notice',
      ...body,
    },
  );
  return answer.call.callSessionId;
}

async function shownCall(): Promise<HTMLElement> {
  await waitFor(() => expect(toastEl()).not.toBeNull());
  return toastEl()!;
}

/** Runs the probe and waits until a push it caused (any, or the one `wanted` picks) has come. */
async function afterPush(
  probe: () => Promise<unknown>,
  wanted: (push: SocketEnvelope) => boolean = () => true,
): Promise<void> {
  const seen: SocketEnvelope[] = [];
  const listener = (envelope: SocketEnvelope) => seen.push(envelope);
  client.on('socket:message', listener);
  try {
    await probe();
    // the page's own subscription took the push first; the wait's last round renders it
    await waitFor(() => expect(seen.some(wanted)).toBe(true));
  } finally {
    client.off('socket:message', listener);
  }
}

/** Once the push the probe caused has come, no toast is shown. */
async function noToastAfter(probe: () => Promise<unknown>): Promise<void> {
  await afterPush(probe);
  expect(toastEl()).toBeNull();
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await platformPage(platform, () => {
    client = testSocketClient(platform);
    useSocketClientForTests(client);
    installRealtime();
    registerCallNamespace();
  });
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  resetIncomingCallAnswersForTests();
  await control(platform, 'chat/reseed', 'POST', {});
  await control(platform, 'calls/reset', 'POST');
  await signInWithOtp('912000111');
  await waitFor(() => expect(client.getConnectionState()).toBe('connected'));
  const recording = recordingFactory();
  audio = recording;
  renderWithProviders(
    <>
      <Routes>
        <Route path="/messages" element={<MessagesScreen />} />
        <Route path="*" element={<div data-testid="elsewhere" />} />
      </Routes>
      <IncomingCallToastHost tones={createCallTones(recording.factory)} />
      <Toaster />
    </>,
    { route: '/elsewhere' },
  );
}, 30000);

afterEach(() => client.disconnect());

describe('incoming-call toast', { timeout: 30000 }, () => {
  it('offers a team call with the tenant and caller, rings, and hides on its end but not on another', async () => {
    const callId = await start({ roomId: TEAM_ROOM });
    const shown = await shownCall();
    expect(screen.getByTestId('incoming-call-text').textContent).toBe(
      'Lumo 示範團隊 · 示範擁有者正在語音通話',
    );
    expect(shown.dataset.callSessionId).toBe(callId);
    expect(screen.getByRole('button', { name: '立即加入' })).toBeTruthy();
    expect(screen.queryByRole('button', { name: '掛斷' })).toBeNull();
    expect(ringing()).toBe(true);

    const other = await start({ roomId: 'room-svc-active-02' });
    await waitFor(() => expect(toastEl()?.dataset.callSessionId).toBe(other));
    await afterPush(
      () => control(platform, 'calls/end', 'POST', { callSessionId: callId, event: 'End' }),
      (push) =>
        push.event === 'End' &&
        (push.content as { callSessionId?: string } | null)?.callSessionId === callId,
    );
    expect(toastEl()?.dataset.callSessionId).toBe(other);
    await control(platform, 'calls/end', 'POST', { callSessionId: other, event: 'Cancel' });
    await waitFor(() => expect(toastEl()).toBeNull());
    expect(ringing()).toBe(false);
  });

  it.each([
    ['notice', [], '示範擁有者正在語音通話'],
    ['message', ['emp-x', 'emp-y'], '示範擁有者等3人正在語音通話'],
  ])(
    'titles a %s offer with %j joined as "%s", and closes without answering',
    async (form, members, title) => {
      await start({ roomId: TEAM_ROOM, form, members });
      await shownCall();
      expect(screen.getByTestId('incoming-call-text').textContent).toBe(`Lumo 示範團隊 · ${title}`);
      fireEvent.click(screen.getByRole('button', { name: '關閉' }));
      expect(toastEl()).toBeNull();
      expect(ringing()).toBe(false);
    },
  );

  it('leaves out customer calls addressed to another callee, answers those addressed to me', async () => {
    await noToastAfter(() => start({ roomId: CUSTOMER_ROOM, calleeId: 'acc-someone-else' }));
    const callId = await start({ roomId: CUSTOMER_ROOM, calleeId: SECRETARY });
    await shownCall();
    expect(screen.getByRole('button', { name: '接聽' })).toBeTruthy();
    expect(screen.getByRole('button', { name: '掛斷' })).toBeTruthy();

    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'RejectCall',
      msg: '拒接暫時不可用',
      times: 1,
    });
    fireEvent.click(screen.getByRole('button', { name: '掛斷' }));
    await screen.findByText('拒接暫時不可用');
    expect(toastEl()).not.toBeNull();

    fireEvent.click(screen.getByRole('button', { name: '掛斷' }));
    await waitFor(() => expect(toastEl()).toBeNull());
    const rejects = await requestsOf(platform, 'RejectCall');
    expect(rejects.at(-1)?.variables).toEqual({ request: { callSessionId: callId } });
    const state = await control<{
      calls: Array<{ callSessionId: string; members: Array<{ memberId: string; status: string }> }>;
    }>(platform, 'calls');
    expect(state.calls.find((call) => call.callSessionId === callId)?.members).toContainEqual(
      expect.objectContaining({ memberId: 'emp-demo-agent', status: 'Rejected' }),
    );
  });

  it('answers: the messages view opens the room, then its window gets the answer', async () => {
    const announced: IncomingCallAnswer[] = [];
    const listener = (event: Event) =>
      announced.push((event as CustomEvent<IncomingCallAnswer>).detail);
    window.addEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
    try {
      const callId = await start({ roomId: TEAM_ROOM });
      await shownCall();
      fireEvent.click(screen.getByRole('button', { name: '立即加入' }));
      expect(toastEl()).toBeNull();
      await waitFor(() => expect(useWindowStore.getState().openWindows).toContain(TEAM_ROOM), {
        timeout: 10000,
      });
      await waitFor(
        () => expect(announced).toEqual([{ roomId: TEAM_ROOM, callSessionId: callId }]),
        { timeout: 10000 },
      );
      expect(screen.queryByTestId('elsewhere')).toBeNull();
      // the room's window took the stored answer and joins the call
      await waitFor(
        async () =>
          expect((await requestsOf(platform, 'JoinCall')).at(-1)?.variables).toEqual({
            request: { callSessionId: callId },
          }),
        { timeout: 10000 },
      );
      expect(takePendingIncomingCallAnswer(TEAM_ROOM)).toBeNull();
      // with the room's window open, its banner offers the next call instead
      await noToastAfter(() =>
        start({ roomId: TEAM_ROOM }).then(() => act(() => Promise.resolve())),
      );
    } finally {
      window.removeEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
    }
  });

  it('answers a call of another tenant: switches to it first, then opens the room', async () => {
    await signInWithOtp('912345678');
    await waitFor(() => expect(client.getConnectionState()).toBe('connected'));
    const announced: IncomingCallAnswer[] = [];
    const listener = (event: Event) =>
      announced.push((event as CustomEvent<IncomingCallAnswer>).detail);
    window.addEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
    // a customer room of the partner tenant, where the owner works as a secretary
    const partnerRoom = 'room-svc-active-05';
    await control(platform, 'chat/room', 'PATCH', {
      roomId: partnerRoom,
      fields: { tenantId: 'tenant-partner' },
    });
    try {
      await control(platform, 'socket/push', 'POST', {
        accountId: 'acc-demo-owner',
        payload: {
          name: 'Lumo.Notice',
          code: 'Call',
          event: 'Create',
          tenantId: 'tenant-partner',
          content: {
            callSessionId: 'call-partner-1',
            roomId: partnerRoom,
            roomType: 'SERVICES',
            creatorName: '夥伴客戶',
            creatorId: 'customer-9',
          },
        },
      });
      await shownCall();
      expect(screen.getByTestId('incoming-call-text').textContent).toBe(
        'Lumo 夥伴團隊 · 夥伴客戶正在語音通話',
      );
      fireEvent.click(screen.getByRole('button', { name: '接聽' }));
      await waitFor(
        () => expect(announced).toEqual([{ roomId: partnerRoom, callSessionId: 'call-partner-1' }]),
        {
          timeout: 10000,
        },
      );
      expect(useTenantStore.getState().context?.currentTenantId).toBe('tenant-partner');
      const switches = await requestsOf(platform, 'SwitchTenant');
      expect(switches.length).toBeGreaterThan(0);
    } finally {
      window.removeEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
    }
  });

  it('rings for a room open in a window while another screen is shown', async () => {
    await openWindow(TEAM_ROOM);
    expect(useWindowStore.getState().openWindows).toContain(TEAM_ROOM);
    expect(screen.getByTestId('elsewhere')).toBeTruthy();
    await start({ roomId: TEAM_ROOM });
    await shownCall();
    expect(ringing()).toBe(true);
    // "main" is seen: the desktop is not told
    expect(shell.commandCalls('show_message_notification')).toEqual([]);
  });

  it('with "main" hidden, rings, offers and tells the desktop, whose click names the room', async () => {
    shell.on('get_main_window_taskbar_hidden_state', () => ({ hidden: true }));
    shell.on('show_message_notification', () => null);
    followMainWindowState();
    shell.emit('main-window-taskbar-hidden-changed', { hidden: true });
    await waitFor(() => expect(mainWindowState()).toBe('hidden'));
    await openWindow(TEAM_ROOM);
    await start({ roomId: TEAM_ROOM });
    await shownCall();
    expect(ringing()).toBe(true);
    await waitFor(() => expect(shell.commandCalls('show_message_notification')).toHaveLength(1));
    expect(shell.commandCalls('show_message_notification')[0].args).toEqual({
      payload: {
        title: '來電',
        body: 'Lumo 示範團隊 · 示範擁有者正在語音通話',
        roomId: TEAM_ROOM,
      },
    });
  });
});
