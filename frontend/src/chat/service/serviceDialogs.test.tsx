// The service dialogs as the user sees them, against the in-process dev platform: the handover
// note's limit and its request, the end dialog's tag refusals, reminder time checks, discard
// question and stop request, the anonymous
// short path, and the takeover dialog delivering the kept input once.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { useState } from 'react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { knownRoom } from '../stores/roomListStore';
import { loadRooms } from '../roomList/roomLoading';
import { refreshRoom } from '../roomList/roomUpdates';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import type { ChatRoom } from '../chatTypes';
import { sendToRoom } from '../composer/sendToRoom';
import { signedInSecretary } from '../testSupport';
import { EndServiceDialog, remindTimeProblem, type EndServiceFacts } from './EndServiceDialog';
import { HandoverAction } from './HandoverAction';
import { resetIdentities } from './identityStore';
import { ServiceBar } from './ServiceBar';
import { installServiceFlow } from './installService';
import { currentMe } from './serviceScope';
import { TakeoverDialog } from './TakeoverDialog';
import { cancelTakeover } from './takeoverStore';
import userEvent from '@testing-library/user-event';

const devPlatform = withDevPlatform();
const MINE = 'room-svc-active-01';
const ROBOT = 'room-svc-robot-02';
let platform: DevPlatform;
let uninstall: () => void = () => undefined;

const requests = async (operation: string) =>
  (await requestsOf(platform, operation)).map(
    (entry) => (entry as unknown as { variables?: { request?: unknown } }).variables?.request,
  );
const room = (roomId: string) => knownRoom(roomId) as ChatRoom;
const pad = (n: number) => String(n).padStart(2, '0');
/** A time as a datetime-local field holds it, to the minute. */
const localInput = (ms: number) => {
  const d = new Date(ms);
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}T${pad(d.getHours())}:${pad(d.getMinutes())}`;
};
const facts = (patch: Partial<EndServiceFacts> = {}): EndServiceFacts => ({
  labels: Array.from({ length: 3 }, (_, i) => ({ id: `label-${i}`, name: `標籤${i}` })),
  usage: { 'label-1': 100 },
  customerTags: [{ id: 'label-0', name: '標籤0' }],
  customerNote: '老客戶',
  ...patch,
});

beforeEach(async () => {
  platform = devPlatform();
  await signedInSecretary(platform);
  resetChatStores();
  await loadRooms();
  await whenChatIdle();
  uninstall = installServiceFlow();
  await refreshRoom(MINE);
}, 30000);

afterEach(() => {
  resetIdentities();
  cancelTakeover();
  uninstall();
});

describe('the service dialogs', { timeout: 30000 }, () => {
  it('hands over with a reason and a note that stops at 20 characters', async () => {
    const user = userEvent.setup();
    renderWithProviders(<HandoverAction room={room(MINE)} me={currentMe()} />);
    await user.click(screen.getByRole('button', { name: '換手' }));
    expect(screen.getByRole('radio', { name: '此專業我不熟悉，請同事接手' })).toBeChecked();
    await user.click(screen.getByRole('radio', { name: '我有事必須離席' }));
    const note = screen.getByPlaceholderText('請自行輸入訊息');
    await user.type(note, '一二三四五六七八九十一二三四五六七八九十多');
    expect(note).toHaveValue('一二三四五六七八九十一二三四五六七八九十');
    expect(screen.getByText('20/20')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '送出' }));
    await waitFor(async () =>
      expect(await requests('TransferStart')).toEqual([{ roomId: MINE, reason: 'must_leave' }]),
    );
    await waitFor(() => expect(room(MINE).isTransfer).toBe(true));
    expect(room(MINE).handover).toMatchObject({
      status: 'waiting',
      note: '一二三四五六七八九十一二三四五六七八九十',
    });
  });

  it('refuses full labels and label counts, then ends with the chosen tags', async () => {
    const user = userEvent.setup();
    renderWithProviders(
      <EndServiceDialog room={room(MINE)} open onClose={() => undefined} facts={facts()} />,
    );
    const input = screen.getByPlaceholderText('輸入或選擇標籤...');
    await user.type(input, '標籤1{Enter}');
    expect(screen.getByRole('alert')).toHaveTextContent(
      '標籤「標籤1」已達綁定上限（100 位客戶）。',
    );
    await user.clear(input);
    await user.type(input, '新標籤{Enter}');
    await user.click(screen.getByRole('button', { name: '移除 標籤0' }));
    expect(screen.queryByText('標籤0')).toBeNull();
    await user.type(
      screen.getByPlaceholderText('請輸入提醒內容，例如需要回訪、補充資料等'),
      ' 回訪 ',
    );
    await user.click(screen.getByRole('button', { name: '確認結束' }));
    await waitFor(async () => expect(await requests('AgentStop')).toHaveLength(1));
    const [stop] = await requests('AgentStop');
    expect(stop).toEqual({
      roomId: MINE,
      contactId: room(MINE).contactId ?? room(MINE).customerId,
      contactDescription: { description: '老客戶' },
      labelOperations: {
        serviceNumberId: 'sn-demo-boss',
        currentBindLabels: [{ labelName: '新標籤' }],
        oldBindLabels: [{ labelName: '標籤0', labelId: 'label-0' }],
      },
      todo: { title: '回訪' },
    });
    await waitFor(() => expect(room(MINE).status).toBe('completed'));
  });

  it.each<[string, (now: Date) => string, string | null]>([
    ['an hour ago', (now) => localInput(now.getTime() - 3600000), '提醒時間必須晚於現在'],
    [
      'this very minute',
      (now) => localInput(now.getTime() - (now.getTime() % 60000)),
      '提醒時間必須晚於現在',
    ],
    ['tomorrow', (now) => localInput(now.getTime() + 86400000), null],
  ])('checks a reminder time of %s itself, with the app’s text', async (_name, value, refusal) => {
    const user = userEvent.setup();
    renderWithProviders(
      <EndServiceDialog room={room(MINE)} open onClose={() => undefined} facts={facts()} />,
    );
    const dialog = screen.getByRole('dialog');
    // the browser's own check and its bubble stay out of the way
    expect(dialog.querySelector('form')!.noValidate).toBe(true);
    await user.type(
      screen.getByPlaceholderText('請輸入提醒內容，例如需要回訪、補充資料等'),
      '回訪',
    );
    const time = value(new Date());
    fireEvent.change(dialog.querySelector('input[name="endRemindTime"]')!, {
      target: { value: time },
    });
    await user.click(screen.getByRole('button', { name: '確認結束' }));
    if (refusal) {
      expect(await screen.findByRole('alert')).toHaveTextContent(refusal);
      expect(dialog.querySelector('input[name="endRemindTime"]')).toHaveFocus();
      await whenChatIdle();
      expect(await requests('AgentStop')).toEqual([]);
      expect(room(MINE).status).not.toBe('completed');
    } else {
      await waitFor(async () =>
        expect(await requests('AgentStop')).toEqual([
          expect.objectContaining({
            todo: { title: '回訪', remindTime: new Date(time).getTime() },
          }),
        ]),
      );
    }
  });

  it.each<[string, { badInput: boolean; value: string }, 'invalid' | 'past' | null]>([
    ['a half-typed value', { badInput: true, value: '' }, 'invalid'],
    ['no time', { badInput: false, value: '' }, null],
    ['a past time', { badInput: false, value: '2026-01-01T09:00' }, 'past'],
    ['a later time', { badInput: false, value: '2027-01-01T09:00' }, null],
    ['an unreadable value', { badInput: false, value: 'soon' }, 'invalid'],
  ])('reads %s in the reminder time field', (_name, field, problem) => {
    const input = { value: field.value, validity: { badInput: field.badInput } as ValidityState };
    expect(remindTimeProblem(input, new Date(2026, 11, 17, 12).getTime())).toBe(problem);
  });

  it('asks before a click outside discards what was typed, and closes at once when nothing was', async () => {
    const user = userEvent.setup();
    function Host() {
      const [open, setOpen] = useState(true);
      return open ? (
        <EndServiceDialog room={room(MINE)} open onClose={() => setOpen(false)} facts={facts()} />
      ) : (
        <button type="button" onClick={() => setOpen(true)}>
          again
        </button>
      );
    }
    renderWithProviders(<Host />);
    const reminder = () => screen.getByPlaceholderText('請輸入提醒內容，例如需要回訪、補充資料等');
    await user.type(reminder(), '下週回訪');
    // a click on the shade around the dialog, event by event (the page under a modal takes no
    // pointer, so the user-event click refuses it)
    const clickOutside = () => {
      const shade = document.querySelector('[data-dialog-overlay]')!;
      for (const type of ['pointerDown', 'mouseDown', 'pointerUp', 'mouseUp', 'click'] as const)
        fireEvent[type](shade, { button: 0 });
    };
    clickOutside();
    const ask = await screen.findByRole('alertdialog', { name: '要放棄已輸入的內容嗎？' });
    expect(reminder()).toHaveValue('下週回訪');
    await user.click(within(ask).getByRole('button', { name: '繼續編輯' }));
    expect(screen.queryByRole('alertdialog')).toBeNull();
    expect(reminder()).toHaveValue('下週回訪');
    await user.keyboard('{Escape}');
    await user.click(
      within(await screen.findByRole('alertdialog')).getByRole('button', { name: '放棄' }),
    );
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    // opened again, nothing typed: a click outside closes it
    await user.click(screen.getByRole('button', { name: 'again' }));
    expect(reminder()).toHaveValue('');
    clickOutside();
    await waitFor(() => expect(screen.queryByRole('dialog')).toBeNull());
    expect(await requests('AgentStop')).toEqual([]);
  });

  it('refuses a new label once the service number has 50', async () => {
    const user = userEvent.setup();
    const labels = Array.from({ length: 50 }, (_, i) => ({ id: `l${i}`, name: `L${i}` }));
    renderWithProviders(
      <EndServiceDialog
        room={room(MINE)}
        open
        onClose={() => undefined}
        facts={facts({ labels })}
      />,
    );
    await user.type(screen.getByPlaceholderText('輸入或選擇標籤...'), '第51個{Enter}');
    expect(screen.getByRole('alert')).toHaveTextContent('當前租戶標籤數已達上限（50）。');
  });

  it('ends an anonymous customer’s service without the memo dialog', async () => {
    const user = userEvent.setup();
    const anonymous = { ...room(MINE), contactType: 'anonymous' };
    renderWithProviders(
      <EndServiceDialog room={anonymous} open onClose={() => undefined} facts={facts()} />,
    );
    expect(screen.getByText('確認結束匿名服務？')).toBeInTheDocument();
    expect(screen.queryByPlaceholderText('輸入或選擇標籤...')).toBeNull();
    await user.click(screen.getByRole('button', { name: '確認結束' }));
    await waitFor(async () => expect(await requests('AgentStop')).toHaveLength(1));
    expect(Object.keys((await requests('AgentStop'))[0] as object).sort()).toEqual([
      'contactId',
      'roomId',
    ]);
  });

  it('asks before taking a robot room and sends the kept input once', async () => {
    const user = userEvent.setup();
    await refreshRoom(ROBOT);
    renderWithProviders(<TakeoverDialog />);
    const sending = sendToRoom(ROBOT, { text: '我來接手' });
    expect(await screen.findByText('是否接手服務?')).toBeInTheDocument();
    expect(screen.getByText('機器人服務中')).toBeInTheDocument();
    await user.click(screen.getByRole('button', { name: '確認' }));
    expect(await sending).toBe('sent');
    expect(await requests('TransferRobotMake')).toHaveLength(1);
    expect(await requests('SendMessage')).toHaveLength(1);
    await waitFor(() => expect(screen.queryByText('是否接手服務?')).toBeNull());
  });

  it('shows my identity and duration while I serve, and my replies carry the identity tag', async () => {
    const user = userEvent.setup();
    renderWithProviders(
      <ServiceBar
        room={room(MINE)}
        me={currentMe()}
        openRoom={() => undefined}
        endFacts={facts()}
      />,
    );
    expect(screen.getByRole('button', { name: '助理身份' })).toBeInTheDocument();
    expect(screen.getByLabelText('服務時長').textContent).toMatch(/^\d{2,}:\d{2}:\d{2}$/);
    await waitFor(async () => expect(await requests('IdentityList')).toHaveLength(1));
    await user.click(screen.getByRole('button', { name: '助理身份' }));
    const [useIdentity] = await screen.findAllByRole('menuitem', { name: /^使用.+服務$/ });
    expect(useIdentity).toBeDefined();
    expect(screen.getByRole('menuitem', { name: '結束服務' })).toBeInTheDocument();
    expect(await sendToRoom(MINE, { text: '您好' })).toBe('sent');
    const [sent] = await requests('SendMessage');
    expect((sent as { tag?: Record<string, unknown> }).tag).toMatchObject({
      type: 'ServiceIdentity',
    });
    expect(
      ((sent as { tag?: Record<string, unknown> }).tag?.name as string).length,
    ).toBeGreaterThan(0);
  });

  it('lets the owner end a colleague’s service, and shows nothing outside a service', async () => {
    const owner = { ...currentMe(), role: 'owner' as const, ids: new Set(['emp-demo-owner']) };
    const { unmount } = renderWithProviders(
      <ServiceBar room={room(MINE)} me={owner} openRoom={() => undefined} endFacts={facts()} />,
    );
    expect(screen.getByRole('button', { name: '結束他人服務' })).toBeEnabled();
    unmount();
    renderWithProviders(
      <ServiceBar
        room={{ ...room(MINE), sessionStatus: 'RobotActive' }}
        me={owner}
        openRoom={() => undefined}
        endFacts={facts()}
      />,
    );
    expect(screen.queryByRole('button', { name: '結束他人服務' })).toBeNull();
  });
});
