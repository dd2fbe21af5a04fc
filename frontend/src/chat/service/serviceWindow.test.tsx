// The service flow inside the chat windows, against the in-process dev platform: opening a
// distributed room claims it and its bar hands it over and cancels; a colleague's room shows the
// agent and the customer's profile with its labels; a handover card's action from the team
// room's window accepts on the server; what the platform does to an open room: a session that
// times out or that the customer leaves, LINE-group sending turned off, a dismissed group, and a
// handover card pushed only after its answer.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { refreshCrm, syncLabelStreams } from '@/sync/crmJobs';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { startRealtimeSync, stopRealtimeSync } from '../incoming/realtimeSync';
import { useWindowStore } from '../stores/windowStore';
import { whenChatIdle } from '../roomList/chatBackground';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { resetWindowPanels } from '../windows/panelStore';
import { openWindow } from '../windows/windowActions';
import { chatWindowOf, clickRoomRow, renderMessagesScreen } from '../windows/windowTestSupport';
import { chatRepository } from '../chatRepository';
import { resetServiceCalls, setRoomCallConnected } from './callState';
import { runServiceCardAction } from './cardActions';
import { resetIdentities } from './identityStore';
import userEvent from '@testing-library/user-event';

const devPlatform = withDevPlatform();
const OWNER_ACCOUNT = 'acc-demo-owner';
const DISTRIBUTING = 'room-svc-active-03';
const MINE = 'room-svc-active-01';
const OWNERS = 'room-svc-active-02';
const TEAM = 'room-demo-members';
const DONE = 'room-svc-done-01';
const GROUP = 'room-group-02';
let platform: DevPlatform;
let shell: FakeShell;

interface ServerRoom {
  sessionStatus: string;
  agentId: string | null;
  isTransfer: boolean;
  sponsorId: string | null;
}
const serverRoom = (roomId: string) =>
  control<ServerRoom>(platform, 'service/room', 'POST', { roomId });
const storedRoom = (roomId: string) =>
  shell.database!.raw(
    'SELECT session_status, agent_id, sponsor_id, is_transfer FROM chat_rooms WHERE id = ?',
    [roomId],
    SECRETARY_DB,
  )[0] as Record<string, unknown> | undefined;
const windowOf = chatWindowOf;
const openRoom = clickRoomRow;
const renderScreen = renderMessagesScreen;

beforeEach(async () => {
  platform = devPlatform();
  await control(platform, 'crm/reseed', 'POST');
  shell = await signedInSecretary(platform);
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  await whenChatIdle();
}, 30000);

let disconnect: () => void = () => undefined;
// a plain setter of the session's client, not a React hook
const installSocketClient = useSocketClientForTests;

/** The secretary's own socket, so the platform's notices reach the page. */
async function connectSocket(): Promise<void> {
  const client = testSocketClient(platform);
  installSocketClient(client);
  disconnect = () => client.disconnect();
  await startSocketSession();
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
  startRealtimeSync();
}

afterEach(() => {
  stopRealtimeSync();
  disconnect();
  disconnect = () => undefined;
  resetIdentities();
  resetServiceCalls();
  resetWindowPanels();
});

describe('the service flow in the chat window', { timeout: 40000 }, () => {
  it('claims a distributed room on opening, then hands it over and cancels from its bar', async () => {
    const user = userEvent.setup();
    await renderScreen();
    const win = await openRoom(DISTRIBUTING);
    const bar = await within(win).findByTestId('service-bar');
    expect(within(bar).getByRole('button', { name: '助理身份' })).toBeInTheDocument();
    expect(within(bar).getByLabelText('服務時長').textContent).toMatch(/^\d\d:\d\d:\d\d$/);
    expect(await serverRoom(DISTRIBUTING)).toMatchObject({
      sessionStatus: 'AgentActive',
      agentId: 'emp-demo-agent',
    });
    expect(await requestsOf(platform, 'AgentStart')).toHaveLength(1);

    // a connected call from this room holds the handover back
    act(() => setRoomCallConnected(DISTRIBUTING, true));
    expect(within(bar).getByRole('button', { name: '換手' })).toBeDisabled();
    act(() => setRoomCallConnected(DISTRIBUTING, false));

    await user.click(within(bar).getByRole('button', { name: '換手' }));
    await user.click(screen.getByRole('radio', { name: '客戶抱怨，需要支援' }));
    await user.click(screen.getByRole('button', { name: '送出' }));
    await waitFor(async () =>
      expect(await serverRoom(DISTRIBUTING)).toMatchObject({
        isTransfer: true,
        sponsorId: 'emp-demo-agent',
      }),
    );
    const cancel = await within(bar).findByRole('button', { name: '取消' });
    await user.click(cancel);
    await waitFor(() => expect(within(bar).getByRole('button', { name: '換手' })).toBeEnabled());
    expect(await serverRoom(DISTRIBUTING)).toMatchObject({ isTransfer: false, sponsorId: null });
    await waitFor(() =>
      expect(storedRoom(DISTRIBUTING)).toMatchObject({
        session_status: 'AgentActive',
        agent_id: 'emp-demo-agent',
        sponsor_id: null,
        is_transfer: 0,
      }),
    );
  });

  it("shows a colleague's service without actions and the customer's profile with its labels", async () => {
    await refreshCrm();
    await syncLabelStreams();
    await renderScreen();
    await act(() => openWindow(OWNERS));
    await waitFor(() => expect(windowOf(OWNERS)).not.toBeNull());
    const win = windowOf(OWNERS)!;
    const bar = await within(win).findByTestId('service-bar');
    expect(within(bar).queryByRole('button', { name: '換手' })).toBeNull();
    expect(within(bar).queryByRole('button', { name: /結束/ })).toBeNull();

    fireEvent.click(within(win).getByTestId('panel-toggle'));
    const panel = await screen.findByTestId('right-panel');
    expect(within(panel).getByRole('heading', { name: '客戶資料' })).toBeInTheDocument();
    expect(await within(panel).findByText('重要')).toBeInTheDocument();
    expect(within(panel).getByText('潛在客戶')).toBeInTheDocument();
  });

  it("accepts a pending handover from its card in the team room's window", async () => {
    const user = userEvent.setup();
    // the owner's handover as the room holds it, with a card that has no actions of its own
    await control(platform, 'chat/room', 'PATCH', {
      roomId: OWNERS,
      fields: { isTransfer: true, sponsorId: 'emp-demo-owner', transferReason: 'too_busy' },
    });
    await control(platform, 'chat/messages', 'POST', {
      roomId: TEAM,
      message: {
        id: 'team-handover-card',
        type: 'Template',
        sourceType: 'System',
        senderId: 'system',
        content: {
          type: 'Process',
          text: JSON.stringify({
            event: 'TransferStart',
            status: 'Start',
            roomId: OWNERS,
            sponsorId: 'emp-demo-owner',
            reason: 'too_busy',
          }),
        },
      },
    });
    await renderScreen();
    const win = await openRoom(TEAM);
    const card = await within(win).findByTestId('handover-card');
    await user.click(within(card).getByRole('button', { name: '接續' }));
    await waitFor(async () =>
      expect(await serverRoom(OWNERS)).toMatchObject({
        sessionStatus: 'AgentActive',
        agentId: 'emp-demo-agent',
        isTransfer: false,
      }),
    );
    expect(await requestsOf(platform, 'TransferCancel')).toHaveLength(0);
  });

  it("accepts the owner's handover through the server's card action", async () => {
    const user = userEvent.setup();
    const started = await control<{ ok: boolean }>(platform, 'service/act', 'POST', {
      accountId: OWNER_ACCOUNT,
      operation: 'TransferStart',
      request: { roomId: OWNERS, reason: 'too_busy' },
    });
    expect(started.ok).toBe(true);
    await renderScreen();
    const win = await openRoom(TEAM);
    const card = await within(win).findByTestId('handover-card');
    await user.click(within(card).getByRole('button', { name: '接續' }));
    await waitFor(async () =>
      expect(await serverRoom(OWNERS)).toMatchObject({
        agentId: 'emp-demo-agent',
        isTransfer: false,
      }),
    );
    expect(await requestsOf(platform, 'ExecuteProcessAction')).toHaveLength(1);
    // the team room's waiting handovers are read again after the action
    const after = (await requestsOf(platform, 'ExecuteProcessAction'))[0]!.at;
    const later = async (operation: string) =>
      (await requestsOf(platform, operation)).filter((entry) => entry.at >= after);
    await waitFor(async () => expect(await later('TransferList')).not.toEqual([]));
  });

  it("lists the owner's handover in the team room, opens its room, and empties on cancel", async () => {
    const user = userEvent.setup();
    const asOwner = (operation: string) =>
      control<{ ok: boolean }>(platform, 'service/act', 'POST', {
        accountId: OWNER_ACCOUNT,
        operation,
        request: { roomId: OWNERS, reason: 'must_leave' },
      });
    expect((await asOwner('TransferStart')).ok).toBe(true);
    await connectSocket();
    await renderScreen();
    const win = await openRoom(TEAM);
    const dock = await within(win).findByTestId('transfer-dock');
    expect(dock.textContent).toBe('待接續服務1');
    const panel = within(win).getByRole('dialog', { name: '等待接續服務' });
    expect(within(panel).getByText('共 1 筆待處理記錄')).toBeInTheDocument();
    const card = within(panel).getByTestId('transfer-card');
    expect(card.textContent).toContain('我有事必須離席');
    await user.click(card);
    await waitFor(() => expect(windowOf(OWNERS)).not.toBeNull());
    expect(within(win).queryByRole('dialog', { name: '等待接續服務' })).toBeNull();

    // the owner cancels: the notice reloads the list, which leaves no dock
    expect((await asOwner('TransferCancel')).ok).toBe(true);
    await waitFor(() => expect(within(win).queryByTestId('transfer-dock')).toBeNull(), {
      timeout: 10000,
    });
    expect((await requestsOf(platform, 'TransferList')).length).toBeGreaterThan(1);
  });

  it('keeps the waiting list when a reload on focus fails, and shows why', async () => {
    const started = await control<{ ok: boolean }>(platform, 'service/act', 'POST', {
      accountId: OWNER_ACCOUNT,
      operation: 'TransferStart',
      request: { roomId: OWNERS, reason: 'not_familiar' },
    });
    expect(started.ok).toBe(true);
    await renderScreen();
    const win = await openRoom(TEAM);
    const panel = await within(win).findByRole(
      'dialog',
      { name: '等待接續服務' },
      { timeout: 10000 },
    );
    expect(within(panel).getAllByTestId('transfer-card')).toHaveLength(1);
    const listed = (await requestsOf(platform, 'TransferList')).length;
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'TransferList',
      times: 1,
      msg: '接續列表暫時無法取得',
    });
    act(() => void window.dispatchEvent(new Event('focus')));
    await within(panel).findByText('接續列表暫時無法取得');
    expect((await requestsOf(platform, 'TransferList')).length).toBe(listed + 1);
    expect(within(panel).getByTestId('transfer-card').textContent).toContain(
      '此專業我不熟悉，請同事接手',
    );
    expect(within(win).getByTestId('transfer-dock').textContent).toBe('待接續服務1');
  });

  it('switches an ended Facebook service whose channel is gone to the other one from the header', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', {
      roomId: DONE,
      appointChannel: 'facebook',
      channels: [
        { channel: 'facebook', isAvailable: false },
        { channel: 'line', isAvailable: true },
      ],
    });
    await renderScreen();
    await act(() => openWindow(DONE));
    await waitFor(() => expect(windowOf(DONE)).not.toBeNull());
    const win = windowOf(DONE)!;
    const channel = await within(win).findByTestId('appointed-channel');
    await waitFor(() => expect(channel.textContent).toBe('Facebook ▾'));
    expect(
      within(win).getByText('已超過 Facebook 回覆時效，無法在此渠道回覆。請切換其他可用渠道。'),
    ).toBeInTheDocument();
    await user.click(channel);
    expect(within(win).getByRole('menuitem', { name: 'Facebook' })).toBeDisabled();
    await user.click(within(win).getByRole('menuitem', { name: 'Line' }));
    await waitFor(() =>
      expect(within(win).getByTestId('appointed-channel').textContent).toBe('Line ▾'),
    );
    expect(within(win).queryByText(/已超過 Facebook 回覆時效/)).toBeNull();
    const switches = await requestsOf(platform, 'SwitchAppointChannel');
    expect(switches.map((entry) => (entry as { variables?: unknown }).variables)).toEqual([
      { request: { roomId: DONE, channel: 'line' } },
    ]);
  });

  it("lists a LINE group's members and customers, and adds and removes its assistant", async () => {
    const user = userEvent.setup();
    await renderScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(windowOf(GROUP)).not.toBeNull());
    fireEvent.click(within(windowOf(GROUP)!).getByTestId('panel-toggle'));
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

  it("shows the session's AI suggestions as text, quotes one and sends another", async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await control(platform, 'service/suggestion', 'POST', {
      roomId: MINE,
      text: '<b>先前的建議</b>',
    });
    await connectSocket();
    await renderScreen();
    const win = await openRoom(MINE);
    const suggestions = () => within(win).getAllByTestId('ai-suggestion');

    // a suggestion of another session stays out; one of this session opens the panel expanded
    await control(platform, 'service/suggestion', 'POST', { roomId: OWNERS, text: '別人的' });
    await control(platform, 'service/suggestion', 'POST', {
      roomId: MINE,
      text: '請問還需要什麼協助？',
      withoutId: true,
    });
    const panel = await within(win).findByRole(
      'region',
      { name: 'AI 建議 (2)' },
      { timeout: 10000 },
    );
    expect(suggestions().map((entry) => entry.querySelector('p')!.textContent)).toEqual([
      '<b>先前的建議</b>',
      '請問還需要什麼協助？',
    ]);
    expect(panel.querySelector('b')).toBeNull();

    await user.click(within(suggestions()[0]!).getByRole('button', { name: '引用並編輯' }));
    expect(within(win).queryByRole('region', { name: /AI 建議/ })).toBeNull();
    expect(within(win).getByRole('textbox')).toHaveValue('<b>先前的建議</b>');

    await user.click(within(win).getByTestId('window-more'));
    await user.click(within(win).getByRole('menuitem', { name: '开启AI建议' }));
    await user.click(within(suggestions()[1]!).getByRole('button', { name: '發送 AI 建議' }));
    await waitFor(async () => {
      const sent = (await requestsOf(platform, 'SendMessage')).map((entry) =>
        JSON.stringify((entry as { variables?: unknown }).variables),
      );
      expect(sent.some((text) => text.includes('請問還需要什麼協助？'))).toBe(true);
    });
    expect(within(win).queryByRole('region', { name: /AI 建議/ })).toBeNull();
  });

  it('shows the AI suggestion icon in the header only while the room may use them; it opens and closes the panel', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await connectSocket();
    await renderScreen();
    await act(() => openWindow(OWNERS));
    await waitFor(() => expect(windowOf(OWNERS)).not.toBeNull());
    const other = windowOf(OWNERS)!;
    expect(within(other).queryByTestId('ai-suggestion-toggle')).toBeNull();
    await user.click(within(other).getByTestId('window-more'));
    expect(within(other).queryByRole('menuitem', { name: '开启AI建议' })).toBeNull();

    const win = await openRoom(MINE);
    const icon = await within(win).findByRole('button', { name: '开启AI建议' });
    expect(icon).toHaveAttribute('aria-pressed', 'false');
    await user.click(icon);
    expect(await within(win).findByRole('region', { name: /^AI 建議/ })).toBeInTheDocument();
    const shown = within(win).getByTestId('ai-suggestion-toggle');
    expect(shown).toHaveAttribute('aria-label', '关闭AI建议');
    expect(shown).toHaveAttribute('aria-pressed', 'true');
    await user.click(shown);
    expect(within(win).queryByRole('region', { name: /^AI 建議/ })).toBeNull();
  });

  it("puts a compact window's tools into the composer's one menu, each doing its work", async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useAssistAI: true });
    await connectSocket();
    await renderScreen();
    act(() => useWindowStore.setState({ maxVisibleWindows: 3 }));
    for (const roomId of [OWNERS, TEAM, MINE]) {
      await act(() => openWindow(roomId));
      await waitFor(() => expect(windowOf(roomId)).not.toBeNull());
    }
    const win = windowOf(MINE)!;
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

  it('routes the composer to the AI consult while it is open, and drops a refused question', async () => {
    const user = userEvent.setup();
    await control(platform, 'service/room', 'POST', { roomId: MINE, useConsultAI: true });
    await connectSocket();
    await renderScreen();
    const win = await openRoom(MINE);
    const bar = await within(win).findByTestId('service-bar');
    await user.click(within(bar).getByRole('button', { name: 'AI 主動諮詢' }));
    const panel = await within(win).findByRole('region', { name: 'AI咨询' });
    const composer = within(win).getByRole('textbox');
    expect(composer).toHaveAttribute('placeholder', '對 AI 說些什麼...');
    const customerSends = async () => (await requestsOf(platform, 'SendMessage')).length;
    const before = await customerSends();

    await user.type(composer, '退貨流程？{Enter}');
    expect(composer).toHaveValue('');
    await within(panel).findByText(
      '關於「退貨流程？」：建議先確認客戶的訂單編號。',
      {},
      { timeout: 10000 },
    );
    expect(
      within(panel)
        .getAllByTestId('consult-message')
        .map((row) => row.querySelector('p')!.textContent),
    ).toEqual(['退貨流程？', '關於「退貨流程？」：建議先確認客戶的訂單編號。']);

    // a refused question leaves the conversation as it was
    await user.type(composer, '[[fail]{Enter}');
    const consultSends = async () =>
      (await requestsOf(platform, 'ConsultRobotSend')).map(
        (entry) =>
          (entry as { variables?: { request?: { content?: unknown } } }).variables?.request
            ?.content,
      );
    await waitFor(async () =>
      expect(await consultSends()).toEqual([{ text: '退貨流程？' }, { text: '[fail]' }]),
    );
    await waitFor(() => expect(within(panel).queryByText('[fail]')).toBeNull());
    expect(within(panel).getAllByTestId('consult-message')).toHaveLength(2);
    expect(await customerSends()).toBe(before);

    // the reply goes to the customer, and the composer is the room's again
    await user.click(within(panel).getByRole('button', { name: '发送到聊天室' }));
    expect(within(win).queryByRole('region', { name: 'AI咨询' })).toBeNull();
    expect(composer).toHaveAttribute('placeholder', 'Aa');
    await waitFor(async () => expect(await customerSends()).toBe(before + 1));
  });
});

describe('what the platform does to a room while it is open', { timeout: 40000 }, () => {
  afterEach(async () => {
    await control(platform, 'service/line-group-send', 'POST', { allow: true });
    await control(platform, 'service/hold-cards', 'POST', { hold: false });
  });

  it('leaves a service the customer left or that timed out without its actions', async () => {
    await connectSocket();
    await renderScreen();
    for (const [roomId, status] of [
      [MINE, 'Timeout'],
      ['room-svc-active-05', 'CustomerStop'],
    ] as const) {
      await act(() => openWindow(roomId));
      await waitFor(() => expect(windowOf(roomId)).not.toBeNull());
      const bar = await within(windowOf(roomId)!).findByTestId(
        'service-bar',
        {},
        { timeout: 10000 },
      );
      expect(within(bar).getByRole('button', { name: '換手' })).toBeEnabled();
      expect(
        (await control(platform, 'service/end', 'POST', { roomId, status })) as unknown,
      ).toMatchObject({
        sessionStatus: status,
      });
      await waitFor(
        () => expect(storedRoom(roomId)).toMatchObject({ session_status: status, agent_id: null }),
        {
          timeout: 10000,
        },
      );
      await waitFor(() =>
        expect(within(windowOf(roomId)!).queryByRole('button', { name: '換手' })).toBeNull(),
      );
      expect(within(windowOf(roomId)!).queryByRole('button', { name: '結束服務' })).toBeNull();
    }
  });

  it('makes a LINE group read-only while group sending is off, and the server refuses it too', async () => {
    await control(platform, 'service/line-group-send', 'POST', { allow: false });
    await renderScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(windowOf(GROUP)).not.toBeNull());
    const win = windowOf(GROUP)!;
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
    await renderScreen();
    await act(() => openWindow(GROUP));
    await waitFor(() => expect(windowOf(GROUP)).not.toBeNull());
    await waitFor(
      () => expect(within(windowOf(GROUP)!).getByTestId('composer')).toBeInTheDocument(),
      {
        timeout: 10000,
      },
    );
    await control(platform, 'service/dismiss', 'POST', { roomId: GROUP });
    const win = windowOf(GROUP)!;
    expect(await within(win).findByText('群組已解散')).toBeInTheDocument();
    expect(await within(win).findByText('群組已退出，僅可查看歷史消息')).toBeInTheDocument();
    expect(within(win).queryByTestId('composer')).toBeNull();
  });

  it('applies an accepted handover to its card when the card arrives after the answer', async () => {
    await connectSocket();
    await control(platform, 'service/hold-cards', 'POST', { hold: true });
    const started = await control<{ ok: boolean }>(platform, 'service/act', 'POST', {
      accountId: OWNER_ACCOUNT,
      operation: 'TransferStart',
      request: { roomId: OWNERS, reason: 'too_busy' },
    });
    expect(started.ok).toBe(true);
    const { held } = await control<{
      held: Array<{
        id: string;
        roomId: string;
        sendTime: number;
        content: { type: string; text: string };
      }>;
    }>(platform, 'service/hold-cards', 'POST', { hold: true });
    const [card] = held;
    const postbackData = (
      JSON.parse(card!.content.text) as { actions: Array<{ postbackData: string }> }
    ).actions[0]!.postbackData;
    const handled = await runServiceCardAction(
      {
        id: card!.id,
        roomId: card!.roomId,
        sender: 'system',
        type: 'template',
        text: '',
        createdAt: card!.sendTime,
        status: 'sent',
        structuredContent: card!.content,
      },
      { code: 'EXECUTE_PROCESS_ACTION', data: { postbackData } },
    );
    expect(handled).toBe(true);
    expect(await serverRoom(OWNERS)).toMatchObject({
      agentId: 'emp-demo-agent',
      isTransfer: false,
    });
    const storedCard = () =>
      shell.database!.raw(
        'SELECT status FROM messages WHERE id = ?',
        [card!.id],
        SECRETARY_DB,
      )[0] as { status: string } | undefined;
    expect(storedCard()).toBeUndefined();

    await control(platform, 'service/hold-cards', 'POST', { hold: false });
    await waitFor(() => expect(storedCard()).toEqual({ status: 'Complete' }));
    await renderScreen();
    const win = await openRoom(TEAM);
    const shown = await within(win).findByTestId('handover-card');
    expect(within(shown).getByText('已接手')).toBeInTheDocument();
    expect(within(shown).queryByRole('button', { name: '接續' })).toBeNull();
  });
});
