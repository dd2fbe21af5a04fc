// An Enter right after opening a room that waits for an agent, against the in-process dev
// platform with its answers held back as on a busy machine: the send joins the window's claim
// (one AgentStart, one SendMessage, no refusal shown), and when the claim is refused the
// composer keeps the text and says why.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { useRoomListStore } from '../stores/roomListStore';
import { whenChatIdle } from '../roomList/chatBackground';
import { signedInWithChat } from '../testSupport';
import { resetWindowPanels } from '../windows/panelStore';
import { whenWindowsSettled } from '../windows/windowActions';
import { chatWindowOf, renderMessagesScreen, roomRowOf } from '../windows/windowTestSupport';
import { resetServiceCalls } from './callState';
import { resetIdentities } from './identityStore';

const devPlatform = withDevPlatform();
const WAITING = 'room-svc-active-03';
let platform: DevPlatform;

beforeEach(async () => {
  platform = devPlatform();
  await signedInWithChat(platform);
}, 30000);

afterEach(() => {
  resetIdentities();
  resetServiceCalls();
  resetWindowPanels();
});

const sentTexts = async () =>
  (await requestsOf(platform, 'SendMessage')).map(
    (entry) => (entry.variables as { request: { content: { text: string } } }).request.content.text,
  );

/** Opens the waiting room from its row and presses Enter on a text at once. */
async function openAndSend(text: string): Promise<HTMLTextAreaElement> {
  await renderMessagesScreen();
  await waitFor(() => expect(roomRowOf(WAITING)).not.toBeNull(), { timeout: 10000 });
  fireEvent.click(roomRowOf(WAITING));
  await waitFor(() => expect(chatWindowOf(WAITING)).not.toBeNull());
  const field = within(chatWindowOf(WAITING)!).getByRole('textbox') as HTMLTextAreaElement;
  fireEvent.change(field, { target: { value: text } });
  fireEvent.keyDown(field, { key: 'Enter' });
  return field;
}

describe('an Enter right after opening a waiting room', { timeout: 60000 }, () => {
  it.each<[string, Array<[string, number]>]>([
    ['answers in time', []],
    ['the service check held back', [['ServiceRoomCheck', 400]]],
    ['the claim held back', [['AgentStart', 400]]],
    [
      'the check and the room held back',
      [
        ['ServiceRoomCheck', 300],
        ['RoomItem', 500],
      ],
    ],
  ])('sends once, on the one claim, when %s', async (_label, held) => {
    for (const [operationName, delayMs] of held)
      await control(platform, 'failures', 'POST', {
        kind: 'slow',
        operationName,
        times: 3,
        delayMs,
      });
    const field = await openAndSend('您好，我們九點開門');
    expect(field.value).toBe('');
    await waitFor(async () => expect(await sentTexts()).toEqual(['您好，我們九點開門']), {
      timeout: 20000,
    });
    await act(() => whenWindowsSettled());
    await act(() => whenChatIdle());
    expect(await requestsOf(platform, 'AgentStart')).toHaveLength(1);
    expect(useRoomListStore.getState().roomSnapshotsById[WAITING]).toMatchObject({
      sessionStatus: 'AgentActive',
      agentId: 'emp-demo-agent',
    });
    expect(screen.queryByText('該服務已由其他人員接手')).toBeNull();
  });

  it('keeps the text and shows why when the claim is refused', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'AgentStart',
      times: 2,
      msg: '該服務已由其他人員接手',
    });
    const field = await openAndSend('還在嗎？');
    expect(await screen.findByText('該服務已由其他人員接手', {}, { timeout: 20000 })).toBeTruthy();
    await waitFor(() => expect(field.value).toBe('還在嗎？'));
    expect(await sentTexts()).toEqual([]);
  });
});
