// A service room walks through the tabs as its service changes, against the in-process dev
// platform signed in as the demo secretary: taken over from the robot it is in service at once
// (and stays there when the list is refreshed from the server), ended it is processed, and a
// returning customer's new waiting session is in service again, for the secretary's "mine" and
// "all" alike. After every step the room is in exactly one tab.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { refreshFromServer } from '../roomList/roomLoading';
import { startRealtimeSync, stopRealtimeSync } from '../incoming/realtimeSync';
import { whenChatIdle } from '../roomList/chatBackground';
import { signedInWithChat } from '../testSupport';
import { resetWindowPanels } from '../windows/panelStore';
import { clickRoomRow, renderMessagesScreen, roomRowOf } from '../windows/windowTestSupport';
import { resetServiceCalls } from '../service/callState';
import { resetIdentities } from '../service/identityStore';
import userEvent from '@testing-library/user-event';

const devPlatform = withDevPlatform();
const ROBOT = 'room-svc-robot-01';
let platform: DevPlatform;
let disconnect: () => void = () => undefined;

beforeEach(async () => {
  platform = devPlatform();
  await signedInWithChat(platform);
  const client = testSocketClient(platform);
  useSocketClientForTests(client);
  disconnect = () => client.disconnect();
  await startSocketSession();
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
  startRealtimeSync();
}, 30000);

afterEach(() => {
  stopRealtimeSync();
  disconnect();
  resetIdentities();
  resetServiceCalls();
  resetWindowPanels();
});

const tab = (id: string) => screen.getAllByRole('tab').find((entry) => entry.dataset.tab === id)!;
const scopeRadio = (name: '我的列表' | '全部列表') => screen.getByRole('radio', { name });

/** Clicks, then waits for the loads it starts and the pages they lead to. */
async function press(element: HTMLElement): Promise<void> {
  fireEvent.click(element);
  // each load's rows may ask for the next page once drawn
  for (let round = 0; round < 4; round += 1) await act(() => whenChatIdle());
}

/** The tabs (and in-service scopes) whose rendered list shows the room. */
async function tabsShowing(roomId: string): Promise<string[]> {
  const shown: string[] = [];
  for (const id of ['robot', 'processing', 'done', 'lineGroup']) {
    await press(tab(id));
    if (id !== 'processing') {
      if (roomRowOf(roomId)) shown.push(id);
      continue;
    }
    for (const scope of ['我的列表', '全部列表'] as const) {
      await press(scopeRadio(scope));
      if (roomRowOf(roomId)) shown.push(`${id}/${scope === '我的列表' ? 'mine' : 'all'}`);
    }
  }
  await press(tab('processing'));
  await press(scopeRadio('我的列表'));
  return shown;
}

describe('a service room in the tabs', { timeout: 60000 }, () => {
  it('is in the tab its service names after every move, at once and after a refresh', async () => {
    const user = userEvent.setup();
    await renderMessagesScreen();
    // both in-service scopes have been read from the server once
    await press(scopeRadio('全部列表'));
    await press(scopeRadio('我的列表'));
    expect(await tabsShowing(ROBOT)).toEqual(['robot']);

    // taken over from the robot by a send and "確認"
    fireEvent.click(tab('robot'));
    const win = await clickRoomRow(ROBOT);
    await user.type(within(win).getByRole('textbox'), '您好，我來協助您{Enter}');
    await user.click(await screen.findByRole('button', { name: '確認' }));
    await waitFor(async () => expect(await requestsOf(platform, 'SendMessage')).toHaveLength(1));
    await whenChatIdle();
    expect(await tabsShowing(ROBOT)).toEqual(['processing/mine', 'processing/all']);
    await refreshFromServer();
    expect(await tabsShowing(ROBOT)).toEqual(['processing/mine', 'processing/all']);

    // ended from its bar: processed
    const bar = await within(win).findByTestId('service-bar', {}, { timeout: 10000 });
    await user.click(within(bar).getByRole('button', { name: '助理身份' }));
    await user.click(within(bar).getByRole('menuitem', { name: '結束服務' }));
    await user.click(await screen.findByRole('button', { name: '確認結束' }));
    await waitFor(async () => expect(await requestsOf(platform, 'AgentStop')).toHaveLength(1));
    await waitFor(async () => expect(await tabsShowing(ROBOT)).toEqual(['done']));

    // the customer comes back: a new session waits for an agent, in service for everyone
    await control(platform, 'customer/message', 'POST', { customerId: ROBOT, text: '我又來了' });
    await waitFor(
      async () => expect(await tabsShowing(ROBOT)).toEqual(['processing/mine', 'processing/all']),
      {
        timeout: 10000,
      },
    );
    await refreshFromServer();
    await whenChatIdle();
    expect(await tabsShowing(ROBOT)).toEqual(['processing/mine', 'processing/all']);
  });
});
