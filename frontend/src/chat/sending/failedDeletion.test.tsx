// Deleting a failed send from the room's window, against the in-process dev platform: the room's
// row shows the latest message that remains at once, on screen, in the store and in its stored row.
import { act, fireEvent, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { translate } from '@/i18n';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { previewOf } from '../local/roomStatements';
import { resetChatStores } from '../roomList/scopeReset';
import { useRoomListStore } from '../stores/roomListStore';
import { roomMessagesOf } from '../stores/roomMessagesStore';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import {
  chatWindowOf,
  clickRoomRow,
  renderMessagesScreen,
  roomRowOf,
} from '../windows/windowTestSupport';
import { SEND_FAILED_PREVIEW, sendMessage } from './sendMessage';

const devPlatform = withDevPlatform();
const ROOM = 'room-svc-active-07';
let platform: DevPlatform;
let shell: FakeShell;

const roomState = () => useRoomListStore.getState().roomSnapshotsById[ROOM]!;
const storedPreview = async () =>
  (
    await shell.database!.raw(
      'SELECT last_message FROM chat_rooms WHERE id = ?',
      [ROOM],
      SECRETARY_DB,
    )
  )[0]?.last_message;
const failNextSend = () =>
  control(platform, 'failures', 'POST', { kind: 'errors', operationName: 'SendMessage', times: 1 });

async function send(text: string, fails: boolean) {
  if (fails) await failNextSend();
  const message = await act(() => sendMessage({ roomId: ROOM, type: 'text', text }));
  expect(message!.status === 'failed').toBe(fails);
  return message!;
}

async function clickDelete(id: string) {
  const row = await waitFor(() => {
    const found = chatWindowOf(ROOM)!.querySelector<HTMLElement>(`[data-key="${id}"]`);
    expect(found).not.toBeNull();
    return found!;
  });
  fireEvent.click(
    within(row).getByRole('button', { name: translate('chat:messages.status.delete') }),
  );
}

describe('deleting a failed send', { timeout: 40000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
    await renderMessagesScreen();
    await clickRoomRow(ROOM);
  }, 30000);

  it.each<[string, Array<[string, boolean]>, string, boolean]>([
    // the sends in order, the one deleted, whether a failed one is left
    [
      'after a sent message',
      [
        ['kept words', false],
        ['lost words', true],
      ],
      'lost words',
      false,
    ],
    [
      'while an earlier failed one remains',
      [
        ['first lost', true],
        ['second lost', true],
      ],
      'second lost',
      true,
    ],
    [
      'before a later sent message',
      [
        ['old lost', true],
        ['newest kept', false],
      ],
      'old lost',
      false,
    ],
  ])('shows the latest remaining message in the row, %s', async (_name, sends, deleted, left) => {
    const messages = [];
    for (const [text, fails] of sends) messages.push(await send(text, fails));
    const gone = messages.find((message) => message.text === deleted)!;
    if (messages.at(-1) === gone)
      await waitFor(() => expect(roomRowOf(ROOM)).toHaveTextContent(SEND_FAILED_PREVIEW));

    await clickDelete(gone.id);
    await waitFor(() =>
      expect(chatWindowOf(ROOM)!.querySelector(`[data-key="${gone.id}"]`)).toBeNull(),
    );
    const latest = roomMessagesOf(ROOM).at(-1)!;
    expect(latest.id).not.toBe(gone.id);
    const shown = latest.status === 'failed' ? SEND_FAILED_PREVIEW : latest.text;
    expect(roomRowOf(ROOM)).toHaveTextContent(shown);
    if (shown !== SEND_FAILED_PREVIEW)
      expect(roomRowOf(ROOM)).not.toHaveTextContent(SEND_FAILED_PREVIEW);
    expect(roomState().hasFailed).toBe(left);
    expect(roomState().lastMessage).toBe(
      latest.status === 'failed' ? SEND_FAILED_PREVIEW : previewOf(latest),
    );
    // the stored row holds the latest stored message: a failed send is never stored
    const sent = messages.filter((message) => message.status !== 'failed').at(-1);
    expect(await storedPreview()).not.toBe(SEND_FAILED_PREVIEW);
    if (sent) expect(await storedPreview()).toBe(previewOf(sent));
  });
});
