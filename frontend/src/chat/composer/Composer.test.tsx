// The composer on screen against the in-process dev platform: drafts, Enter and its exceptions,
// an Enter that cannot send yet,
// mentions in the team room, and emoji.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { renderWithProviders } from '@/test/render';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { updateRoom } from '../roomList/roomUpdates';
import { useRoomListStore } from '../stores/roomListStore';
import { whenChatIdle } from '../roomList/chatBackground';
import { putRoomMessage, roomMessagesOf } from '../stores/roomMessagesStore';
import { replyToMessage } from '../actions/basicActions';
import type { ChatMessage } from '../chatTypes';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { Composer } from './Composer';
import { resetComposerStore, whenComposerIdle } from './composerStore';
import { forgetStickerImages } from './stickers/stickerImages';
import { resetStickerPackages } from './stickers/stickerPackages';
import userEvent from '@testing-library/user-event';

const devPlatform = withDevPlatform();
const TEAM = 'room-demo-members';
const SERVICE = 'room-svc-active-02';
let platform: DevPlatform;
let shell: FakeShell;

const field = () => screen.getByRole('textbox') as HTMLTextAreaElement;
const sent = async () =>
  (await requestsOf(platform, 'SendMessage')).map(
    (r) => r.variables!.request as { type: string; content: { text: string } },
  );
const draftRow = (roomId: string) =>
  shell.database!.raw('SELECT draft_text FROM chat_rooms WHERE id = ?', [roomId], SECRETARY_DB)[0]
    ?.draft_text;

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
  resetChatStores();
  resetComposerStore();
  resetStickerPackages();
  forgetStickerImages();
  await loadRooms();
  await whenChatIdle();
}, 30000);

describe('the composer', { timeout: 30000 }, () => {
  it('starts from the draft, saves each change and takes a later draft until the user types', async () => {
    updateRoom(SERVICE, { draftText: 'saved before' });
    renderWithProviders(<Composer roomId={SERVICE} />);
    expect(field().value).toBe('saved before');
    act(() => updateRoom(SERVICE, { draftText: 'from elsewhere' }));
    expect(field().value).toBe('from elsewhere');
    await userEvent.type(field(), '!');
    await waitFor(() => expect(draftRow(SERVICE)).toBe('from elsewhere!'));
    expect(useRoomListStore.getState().roomSnapshotsById[SERVICE]).toMatchObject({
      hasDraft: true,
      draftText: 'from elsewhere!',
    });
    act(() => updateRoom(SERVICE, { draftText: 'ignored now' }));
    expect(field().value).toBe('from elsewhere!');
    await userEvent.clear(field());
    await waitFor(() => expect(draftRow(SERVICE) ?? null).toBeNull());
    expect(useRoomListStore.getState().roomSnapshotsById[SERVICE]?.hasDraft).toBe(false);
  });

  it('sends once for a double Enter, clears the draft, and keeps line breaks for Shift, Ctrl and input methods', async () => {
    renderWithProviders(<Composer roomId={SERVICE} />);
    await userEvent.type(field(), 'one{Shift>}{Enter}{/Shift}two');
    fireEvent.keyDown(field(), { key: 'Enter', ctrlKey: true });
    fireEvent.keyDown(field(), { key: 'Enter', keyCode: 229 });
    fireEvent.keyDown(field(), { key: 'Enter', isComposing: true });
    expect(field().value).toBe('one\ntwo\n');
    expect(await sent()).toEqual([]);
    fireEvent.keyDown(field(), { key: 'Enter' });
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(field().value).toBe('');
    await waitFor(() => expect(roomMessagesOf(SERVICE)[0]?.status).toBe('sent'));
    expect((await sent()).map((r) => r.content.text)).toEqual(['one\ntwo']);
    await waitFor(() => expect(draftRow(SERVICE) ?? null).toBeNull());
  });

  it('takes the draft with the text of a send that fails: the bubble keeps it, nothing comes back', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'SendMessage',
      times: 1,
      msg: '發送被拒',
    });
    const view = renderWithProviders(<Composer roomId={SERVICE} />);
    await userEvent.type(field(), '只送一次');
    await waitFor(() => expect(draftRow(SERVICE)).toBe('只送一次'));
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(field().value).toBe('');
    await waitFor(() => expect(roomMessagesOf(SERVICE)[0]?.status).toBe('failed'));
    expect(roomMessagesOf(SERVICE)[0]?.text).toBe('只送一次');
    await waitFor(() => expect(draftRow(SERVICE) ?? null).toBeNull());
    expect(useRoomListStore.getState().roomSnapshotsById[SERVICE]).toMatchObject({
      hasDraft: false,
      hasFailed: true,
      lastMessage: '發送失敗',
    });
    // entering the room again: an empty composer, so the text is not sent a second time
    view.unmount();
    renderWithProviders(<Composer roomId={SERVICE} />);
    expect(field().value).toBe('');
    expect(await sent()).toHaveLength(1);
  });

  it('offers "@All" for "hi @Al", nothing for "hi @ Al", and sends a deleted token as plain text', async () => {
    renderWithProviders(<Composer roomId={TEAM} />);
    await userEvent.type(field(), 'hi @Al');
    const option = await screen.findByRole('option', { name: '@All' });
    expect(screen.getAllByRole('option')).toHaveLength(1);
    await userEvent.clear(field());
    await userEvent.type(field(), 'hi @ Al');
    expect(screen.queryByRole('option')).toBeNull();
    await userEvent.clear(field());
    await userEvent.type(field(), 'hi @Al');
    fireEvent.mouseDown(await screen.findByRole('option', { name: '@All' }));
    expect(field().value).toBe('hi @All ');
    expect(option).not.toBeInTheDocument();
    fireEvent.keyDown(field(), { key: 'Enter' });
    await waitFor(async () => expect((await sent()).map((r) => r.type)).toEqual(['At']));
    await userEvent.type(field(), 'bye @Al');
    fireEvent.mouseDown(await screen.findByRole('option', { name: '@All' }));
    await userEvent.type(field(), '{Backspace}{Backspace}{Backspace}');
    expect(field().value).toBe('bye @A');
    await userEvent.type(field(), '{Backspace}{Backspace}x');
    fireEvent.keyDown(field(), { key: 'Enter' });
    await waitFor(async () =>
      expect((await sent()).map((r) => [r.type, r.content.text])).toContainEqual(['Text', 'bye x']),
    );
  });

  it('picks the marked name with Enter while the picker is open, and Escape closes only the picker', async () => {
    renderWithProviders(<Composer roomId={TEAM} />);
    await userEvent.type(field(), 'hi @Al');
    const option = await screen.findByRole('option', { name: '@All' });
    expect(option).toHaveAttribute('aria-selected', 'true');
    let escapeSeen = false;
    const onEscape = (event: KeyboardEvent) => {
      if (event.key === 'Escape') escapeSeen = !event.defaultPrevented;
    };
    window.addEventListener('keydown', onEscape);
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(field().value).toBe('hi @All ');
    await userEvent.type(field(), 'bye @Al');
    await screen.findByRole('option', { name: '@All' });
    fireEvent.keyDown(field(), { key: 'Escape' });
    window.removeEventListener('keydown', onEscape);
    expect(escapeSeen).toBe(false);
    expect(screen.queryByRole('option')).toBeNull();
    expect(await sent()).toEqual([]);
    fireEvent.keyDown(field(), { key: 'Enter' });
    await waitFor(async () => expect((await sent()).map((r) => r.type)).toEqual(['At']));
  });

  it('appends a chosen emoji and closes the panel', async () => {
    renderWithProviders(<Composer roomId={SERVICE} />);
    await userEvent.type(field(), 'ok');
    await userEvent.click(screen.getByRole('button', { name: '表情' }));
    expect(screen.getByText('笑臉與表情')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '👍' }));
    expect(field().value).toBe('ok👍');
    expect(screen.queryByTestId('emoji-panel')).toBeNull();
  });

  it('downloads a sticker package from its tab and sends a sticker', async () => {
    vi.stubGlobal(
      'URL',
      Object.assign(URL, {
        createObjectURL: () => 'blob:sticker',
        revokeObjectURL: () => undefined,
      }),
    );
    renderWithProviders(<Composer roomId={SERVICE} />);
    await userEvent.click(screen.getByRole('button', { name: '表情' }));
    const tab = await screen.findByRole('tab', { name: '示範貼圖' });
    expect(tab.querySelector('[data-testid="undownloaded-dot"]')).not.toBeNull();
    await userEvent.click(tab);
    expect(screen.getByText('快來下載貼圖吧...^^')).toBeInTheDocument();
    await userEvent.click(screen.getByRole('button', { name: '下載' }));
    await userEvent.click(await screen.findByRole('button', { name: 'stk-wave' }));
    expect(screen.queryByTestId('emoji-panel')).toBeNull();
    await waitFor(async () =>
      expect((await requestsOf(platform, 'SendMessage')).map((r) => r.variables!.request)).toEqual([
        expect.objectContaining({
          type: 'Sticker',
          content: { id: 'stk-wave', packageId: 'pkg-demo-1' },
        }),
      ]),
    );
    await waitFor(() =>
      expect(roomMessagesOf(SERVICE)[0]).toMatchObject({ type: 'sticker', status: 'sent' }),
    );
    vi.unstubAllGlobals();
  });

  it('keeps the same text typed again while its first send runs, and says why', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'SendMessage',
      times: 1,
      delayMs: 3000,
    });
    renderWithProviders(
      <>
        <Toaster />
        <Composer roomId={SERVICE} />
      </>,
    );
    await userEvent.type(field(), 'same');
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(field().value).toBe('');
    await userEvent.type(field(), 'same');
    fireEvent.keyDown(field(), { key: 'Enter' });
    expect(await screen.findByText('上一則訊息仍在處理中，文字已保留')).toBeInTheDocument();
    expect(field().value).toBe('same');
    await waitFor(() => expect(roomMessagesOf(SERVICE)[0]?.status).toBe('sent'));
    expect((await sent()).map((r) => r.content.text)).toEqual(['same']);
  });

  it('keeps a draft written while the send ran', async () => {
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      operationName: 'SendMessage',
      times: 1,
      delayMs: 400,
    });
    renderWithProviders(<Composer roomId={SERVICE} />);
    await userEvent.type(field(), 'first');
    await waitFor(() => expect(draftRow(SERVICE)).toBe('first'));
    fireEvent.keyDown(field(), { key: 'Enter' });
    await userEvent.type(field(), 'next');
    await waitFor(() => expect(roomMessagesOf(SERVICE)[0]?.status).toBe('sent'));
    // the send has ended and every draft save it and the typing started is written
    await whenComposerIdle();
    expect(draftRow(SERVICE)).toBe('next');
    expect(field().value).toBe('next');
  });
});

describe('the reply panel', { timeout: 30000 }, () => {
  const quoted = (over: Partial<ChatMessage>): ChatMessage => ({
    id: 'msg-quoted',
    roomId: SERVICE,
    sender: 'customer',
    senderId: 'cust-quoted',
    senderName: '陳小美',
    type: 'text',
    text: '',
    createdAt: Date.now() - 60000,
    status: 'read',
    ...over,
  });
  const panel = () => screen.getByTestId('reply-target');

  it('names the sender with the avatar and the summary, and closes on its button', async () => {
    renderWithProviders(<Composer roomId={SERVICE} />);
    act(() => void replyToMessage(quoted({ type: 'image', attachment: { fileId: 'f-1' } })));
    expect(screen.getByTestId('reply-title').textContent).toBe('回覆 陳小美');
    expect(screen.getByTestId('reply-avatar').textContent).toBe('陳');
    expect(screen.getByTestId('reply-summary').textContent).toBe('[圖片]');
    expect(field()).toHaveFocus();
    await userEvent.click(screen.getByRole('button', { name: '關閉回覆' }));
    expect(screen.queryByTestId('reply-target')).toBeNull();
    act(
      () =>
        void replyToMessage(
          quoted({ senderName: undefined, senderId: 'nobody', text: '看 https://x.example.com/a' }),
        ),
    );
    expect(screen.getByTestId('reply-title').textContent).toBe('回覆 未知用戶');
    expect(panel().querySelector('a')).toBeNull();
    expect(screen.getByTestId('reply-summary').textContent).toBe('看 https://x.example.com/a');
  });

  it('sends the reply to the quoted message and then closes', async () => {
    const voice = quoted({ type: 'voice', attachment: { duration: 4.6 } });
    putRoomMessage(voice);
    renderWithProviders(<Composer roomId={SERVICE} />);
    act(() => void replyToMessage(voice));
    expect(screen.getByTestId('reply-summary').textContent).toBe('[語音] 5s');
    await userEvent.type(field(), '收到{Enter}');
    await waitFor(() => expect(screen.queryByTestId('reply-target')).toBeNull());
    const replies = await requestsOf(platform, 'ReplyMessage');
    expect(replies.map((r) => r.variables!.request)).toEqual([
      expect.objectContaining({ roomId: SERVICE, nearMessageId: 'msg-quoted' }),
    ]);
  });
});
