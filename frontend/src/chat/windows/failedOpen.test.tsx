// A window whose open failed against the in-process dev platform: its room's messages still reach
// it, it shows the failure with a retry, and it opens again by itself when the network is back.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import { signedInSecretary } from '../testSupport';
import { WindowMessages } from './WindowMessages';
import { openWindow } from './windowActions';
import { useWindowStore } from '../stores/windowStore';
import { useRoomListStore } from '../stores/roomListStore';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-07';
let platform: DevPlatform;
let disconnect: () => void = () => undefined;

const fail = (operationName: string) =>
  control(platform, 'failures', 'POST', { kind: 'refusal', operationName, times: 1 });
const openFailing = async () => {
  await openWindow(ROOM).catch(() => undefined);
  expect(useWindowStore.getState().roomOpenStatusById[ROOM]).toBe('failed');
};

beforeEach(async () => {
  platform = devPlatform();
  await signedInSecretary(platform);
  resetChatStores();
  const client = testSocketClient(platform);
  useSocketClientForTests(client);
  disconnect = () => client.disconnect();
  await loadRooms();
  await whenChatIdle();
  await startSocketSession();
  await until(() => client.getConnectionState() === 'connected');
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
}, 30000);
afterEach(() => disconnect());

describe('a window whose open failed', { timeout: 30000 }, () => {
  it('gets its room messages, shows the failure and opens again from its retry', async () => {
    await fail('ServiceRoomCheck');
    await fail('getLessThanSquenceMessages');
    await openFailing();
    renderWithProviders(
      <WindowMessages
        room={useRoomListStore.getState().roomSnapshotsById[ROOM]!}
        renderMessage={() => null}
      />,
    );
    const failure = await screen.findByTestId('window-open-failed');
    expect(failure.textContent).toContain('聊天室開啟失敗');
    fireEvent.click(screen.getByRole('button', { name: '重試' }));
    await waitFor(() => expect(useWindowStore.getState().roomOpenStatusById[ROOM]).toBe('ready'));
    const { message } = (await control(platform, 'chat/incoming', 'POST', {
      roomId: ROOM,
      message: { content: { text: '還在嗎？' } },
    })) as { message: { id: string } };
    await until(() =>
      (useRoomMessagesStore.getState().messagesByRoom[ROOM] ?? []).some((m) => m.id === message.id),
    );
  });

  it('takes the messages that arrive after the failure and reopens when the network is back', async () => {
    await fail('ServiceRoomCheck');
    await openFailing();
    const { message } = (await control(platform, 'chat/incoming', 'POST', {
      roomId: ROOM,
      message: { content: { text: '有人嗎？' } },
    })) as { message: { id: string } };
    await until(() =>
      (useRoomMessagesStore.getState().messagesByRoom[ROOM] ?? []).some((m) => m.id === message.id),
    );
    act(() => void window.dispatchEvent(new Event('online')));
    await until(() => useWindowStore.getState().roomOpenStatusById[ROOM] === 'ready');
  });
});
