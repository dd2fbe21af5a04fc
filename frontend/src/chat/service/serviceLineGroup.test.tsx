// A LINE group's window, against the in-process dev platform: its members and assistants, read only
// while group sending is off, and left once the group is dismissed.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { control } from '@/test/devPlatformShell';
import { chatRepository } from '../chatRepository';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, renderMessagesScreen } from '../windows/windowTestSupport';
import { GROUP, platform, connectSocket, serviceWindowFixture } from './serviceWindowTestSupport';
import userEvent from '@testing-library/user-event';

serviceWindowFixture();

describe("a LINE group's window", { timeout: 40000 }, () => {
  it("lists a LINE group's members and customers, and adds and removes its assistant", async () => {
    const user = userEvent.setup();
    await renderMessagesScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(chatWindowOf(GROUP)).not.toBeNull());
    fireEvent.click(within(chatWindowOf(GROUP)!).getByTestId('panel-toggle'));
    const panel = await screen.findByTestId('line-group-members');
    const list = (name: string) => within(panel).getByRole('list', { name });
    await waitFor(() =>
      expect(
        within(list('內部成員'))
          .getAllByRole('listitem')
          .map((row) => row.textContent),
      ).toEqual(['示範擁有', '示範秘書', '前同事已刪除']),
    );
    await waitFor(
      () =>
        expect(
          within(list('外部客戶'))
            .getAllByRole('listitem')
            .map((row) => row.textContent),
        ).toEqual(expect.arrayContaining(['群組成員 002已加入會員', '群組獨立客戶未加入會員'])),
      { timeout: 10000 },
    );

    await user.click(within(panel).getByRole('button', { name: '添加助手' }));
    const picker = await screen.findByRole('dialog', { name: '選擇助手加入群組' });
    // the unpaid and the disabled assistants are not offered
    await waitFor(() =>
      expect(
        within(picker)
          .getAllByRole('button')
          .map((button) => button.textContent),
      ).toEqual(['示範助理']),
    );
    await user.click(within(picker).getByRole('button', { name: '示範助理' }));
    await waitFor(() => expect(within(list('助手')).getByText('示範助理')).toBeInTheDocument());
    expect(screen.queryByRole('dialog', { name: '選擇助手加入群組' })).toBeNull();

    await user.click(within(panel).getByRole('button', { name: '移除 示範助理' }));
    await user.click(
      within(await screen.findByRole('dialog', { name: '確定將 示範助理 移出群組？' })).getByRole(
        'button',
        { name: '確認' },
      ),
    );
    await waitFor(() => expect(within(list('助手')).queryByText('示範助理')).toBeNull());
    // the server's members say the same
    await user.click(within(panel).getByRole('button', { name: '添加助手' }));
    const again = await screen.findByRole('dialog', { name: '選擇助手加入群組' });
    await waitFor(() =>
      expect(within(again).getByRole('button', { name: '示範助理' })).toBeInTheDocument(),
    );
  });
});

describe('what the platform does to a LINE group while it is open', { timeout: 40000 }, () => {
  afterEach(async () => {
    await control(platform, 'service/line-group-send', 'POST', { allow: true });
  });

  it('makes a LINE group read-only while group sending is off, and the server refuses it too', async () => {
    await control(platform, 'service/line-group-send', 'POST', { allow: false });
    await renderMessagesScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(chatWindowOf(GROUP)).not.toBeNull());
    const win = chatWindowOf(GROUP)!;
    expect(
      await within(win).findByText('當前服務號已禁止向 LineGroup 主動推送'),
    ).toBeInTheDocument();
    expect(within(win).queryByTestId('composer')).toBeNull();
    await expect(
      chatRepository().sendMessage({ roomId: GROUP, type: 'text', text: '大家好' }),
    ).rejects.toThrow('未開啟 LINE 群組發送，無法發送訊息');
    const serverRooms = await control<Array<{ id: string; lastMessage?: unknown }>>(
      platform,
      'chat/rooms',
    );
    expect(
      JSON.stringify(serverRooms.find((room) => room.id === GROUP)?.lastMessage ?? null),
    ).not.toContain('大家好');
  });

  it('shows a dismissed LINE group as left, with the dismissal in its messages', async () => {
    await connectSocket();
    await renderMessagesScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(chatWindowOf(GROUP)).not.toBeNull());
    await waitFor(
      () => expect(within(chatWindowOf(GROUP)!).getByTestId('composer')).toBeInTheDocument(),
      {
        timeout: 10000,
      },
    );
    await control(platform, 'service/dismiss', 'POST', { roomId: GROUP });
    const win = chatWindowOf(GROUP)!;
    expect(await within(win).findByText('群組已解散')).toBeInTheDocument();
    expect(await within(win).findByText('群組已退出，僅可查看歷史消息')).toBeInTheDocument();
    expect(within(win).queryByTestId('composer')).toBeNull();
  });
});
