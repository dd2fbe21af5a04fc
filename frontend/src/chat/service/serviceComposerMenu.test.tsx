// A compact chat window's composer, against the in-process dev platform: its tools in one menu,
// each doing its work.
import { act, screen, waitFor, within } from '@testing-library/react';
import { describe, expect, it } from 'vitest';
import { control } from '@/test/devPlatformShell';
import { whenChatIdle } from '../roomList/chatBackground';
import { useWindowStore } from '../stores/windowStore';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, renderMessagesScreen } from '../windows/windowTestSupport';
import {
  MINE,
  OWNERS,
  TEAM,
  platform,
  shell,
  connectSocket,
  serviceWindowFixture,
} from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

describe("a compact window's composer", { timeout: 40000 }, () => {
  it("puts a compact window's tools into the composer's one menu, each doing its work", async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await connectSocket();
    await renderMessagesScreen();
    act(() => useWindowStore.setState({ maxVisibleWindows: 3 }));
    for (const roomId of [OWNERS, TEAM, MINE]) {
      await act(() => openWindow(roomId));
      await waitFor(() => expect(chatWindowOf(roomId)).not.toBeNull());
    }
    const win = chatWindowOf(MINE)!;
    expect(within(win).getByTestId('chat-window-header').dataset.compact).toBe('true');
    const composer = within(win).getByTestId('composer');
    // the separate tool buttons give way to the menu
    for (const name of ['表情', '截圖'])
      expect(within(composer).queryByRole('button', { name })).toBeNull();
    expect(within(composer).queryByText('＋')).toBeNull();
    const openMenu = async () => {
      if (!within(composer).queryByRole('menu'))
        await user.click(within(composer).getByRole('button', { name: '更多' }));
      return within(composer).getByRole('menu');
    };
    await waitFor(() =>
      expect(within(win).getByTestId('ai-suggestion-toggle')).toBeInTheDocument(),
    );
    const entries = within(await openMenu())
      .getAllByRole('menuitem')
      .map((item) => item.textContent);
    expect(entries).toEqual([
      '开启AI建议',
      '表情',
      '發送圖片',
      '截圖',
      '客戶資料',
      '篩選',
      '附件',
      '電子名片',
      '邀請通話',
    ]);
    const choose = async (name: string) =>
      user.click(within(await openMenu()).getByRole('menuitem', { name }));

    await choose('开启AI建议');
    expect(await within(win).findByRole('region', { name: /^AI 建議/ })).toBeInTheDocument();
    await choose('关闭AI建议');
    expect(within(win).queryByRole('region', { name: /^AI 建議/ })).toBeNull();

    await choose('表情');
    expect(within(composer).getByText('笑臉與表情')).toBeInTheDocument();
    expect(within(composer).queryByRole('menu')).toBeNull();
    await user.click(within(composer).getByRole('button', { name: '👍' }));

    shell.on('plugin:dialog|open', () => null);
    await choose('發送圖片');
    await waitFor(() => expect(shell.commandCalls('plugin:dialog|open')).toHaveLength(1));

    shell.on('start_screenshot_session', () => {
      throw new Error('no display in this test');
    });
    await choose('截圖');
    await waitFor(() => expect(shell.commandCalls('start_screenshot_session')).toHaveLength(1));

    await choose('篩選');
    expect(await within(win).findByTestId('filter-panel')).toBeInTheDocument();

    await choose('客戶資料');
    const profile = await screen.findByTestId('right-panel');
    expect(within(profile).getByRole('heading', { name: '客戶資料' })).toBeInTheDocument();
    await whenChatIdle();
  });
});
