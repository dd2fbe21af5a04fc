// The room filter panel in a chat window against the in-process dev platform: the tabs, the
// selection limit, a batch download through the shell and an item shown in the chat.
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { useWindowStore } from '../stores/windowStore';
import { setDownloadScope } from '../media/downloadQueue';
import { signedInSecretary } from '../testSupport';
import { renderRoomWindow, roomWindowOf } from '../windows/roomWindow.test-support';

const devPlatform = withDevPlatform();
const ROOM = 'room-demo-members';
let platform: DevPlatform;
let shell: FakeShell;
let saved: string[];

async function seed(id: string, type: string, content: Record<string, unknown>, minute: number) {
  await control(platform, 'chat/messages', 'POST', {
    roomId: ROOM,
    message: {
      id,
      type,
      sourceType: 'Agent',
      senderId: 'emp-demo-agent',
      sendTime: Date.UTC(2026, 10, 20, 9, minute),
      content,
    },
  });
}

async function addFile(fileName: string, content: string): Promise<string> {
  const answer = await control<{ fileId: string }>(platform, 'media/files', 'POST', {
    fileName,
    type: 'text/plain',
    contentBase64: Buffer.from(content).toString('base64'),
  });
  return answer.fileId;
}

const windowOf = () => roomWindowOf(ROOM);
const panel = () => within(windowOf()).getByTestId('filter-panel');
const items = () => panel().querySelectorAll<HTMLElement>('[data-testid="filter-item"]');
const tab = (name: string) => fireEvent.click(within(panel()).getByRole('tab', { name }));

async function openPanel() {
  await renderRoomWindow(ROOM);
  fireEvent.click(within(windowOf()).getByTestId('window-more'));
  fireEvent.click(within(windowOf()).getByRole('menuitem', { name: '篩選' }));
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInSecretary(platform);
  resetChatStores();
  resetChatInstallForTests();
  installChat();
  setDownloadScope('acc-filter', `tenant-${Math.random()}`);
  saved = [];
  shell.on('download_attachment_file', (args) => {
    const { fileName } = args as { fileName: string };
    saved.push(fileName);
    return `/home/u/Downloads/LumoDesktop/attachments/${fileName}`;
  });
  const urls = Array.from({ length: 11 }, (_, i) => `https://l${i}.example/page`).join(' ');
  await seed('m-links', 'Text', { text: `參考 ${urls}` }, 1);
  await seed('m-broken', 'Image', {}, 2);
  const first = await addFile('minutes.txt', 'minutes of the meeting');
  const second = await addFile('plan.txt', 'the plan');
  await seed(
    'm-file-1',
    'File',
    {
      fileId: first,
      name: 'minutes.txt',
      size: 22,
      fileKey: 'key-minutes',
      bucketName: 'bucket-a',
    },
    3,
  );
  await seed('m-file-2', 'File', { fileId: second, name: 'plan.txt', size: 8 }, 4);
}, 30000);

describe('the room filter panel', { timeout: 40000 }, () => {
  it('shows a photo without a source as invalid and keeps at most nine links selected', async () => {
    await openPanel();
    await waitFor(() => expect(items()).toHaveLength(1));
    expect(within(panel()).getByTestId('filter-month').textContent).toContain('2026-11');
    expect(items()[0]!.textContent).toContain('資料異常');
    expect(within(items()[0]!).getByRole('checkbox')).toHaveProperty('disabled', true);

    tab('影片');
    expect(await within(panel()).findByText('暫無影片')).toBeTruthy();
    tab('連結');
    await waitFor(() => expect(items()).toHaveLength(11));
    const boxes = within(panel()).getAllByRole('checkbox');
    boxes.forEach((box) => fireEvent.click(box));
    expect(await screen.findByText('每次最多選擇 9 個')).toBeTruthy();
    expect(within(panel()).getByText('已選 9/9')).toBeTruthy();
    // no download on the links tab, and a tab change clears the selection
    expect(within(panel()).queryByRole('button', { name: '下載' })).toBeNull();
    fireEvent.change(within(panel()).getByPlaceholderText('搜尋連結'), {
      target: { value: 'L3.EXAMPLE' },
    });
    await waitFor(() => expect(items()).toHaveLength(1));
    tab('檔案');
    await waitFor(() => expect(items()).toHaveLength(2));
    expect(within(panel()).queryByText(/已選/)).toBeNull();
  });

  it('downloads the selected files one after another and reports them once', async () => {
    await openPanel();
    tab('檔案');
    await waitFor(() => expect(items()).toHaveLength(2));
    within(panel())
      .getAllByRole('checkbox')
      .forEach((box) => fireEvent.click(box));
    fireEvent.click(within(panel()).getByRole('button', { name: '下載' }));
    expect(await screen.findByText('已開始下載 2 個附件')).toBeTruthy();
    expect(saved.sort()).toEqual(['minutes.txt', 'plan.txt']);
  });

  it('forwards the selected files to two rooms with their file references and download addresses', async () => {
    await openPanel();
    tab('檔案');
    await waitFor(() => expect(items()).toHaveLength(2));
    within(panel())
      .getAllByRole('checkbox')
      .forEach((box) => fireEvent.click(box));
    fireEvent.click(within(panel()).getByRole('button', { name: '轉發' }));
    const dialog = await screen.findByTestId('forward-dialog');
    const rooms = within(dialog).getAllByRole('checkbox');
    expect(rooms.length).toBeGreaterThanOrEqual(2);
    fireEvent.click(rooms[0]!);
    fireEvent.click(rooms[1]!);
    fireEvent.click(within(dialog).getByRole('button', { name: '轉發' }));
    expect(await screen.findByText('已將附件轉發給 2 個聊天室')).toBeTruthy();
    const sent = (await requestsOf(platform, 'SendMessage')).map(
      (entry) =>
        entry.variables!.request as {
          roomId: string;
          type: string;
          content: Record<string, unknown>;
        },
    );
    expect(sent).toHaveLength(4);
    expect(new Set(sent.map((request) => request.roomId)).size).toBe(2);
    expect(sent.every((request) => request.type === 'File')).toBe(true);
    const minutes = sent.filter((request) => request.content.name === 'minutes.txt');
    expect(minutes).toHaveLength(2);
    for (const request of minutes) {
      expect(request.content).toMatchObject({ fileKey: 'key-minutes', bucketName: 'bucket-a' });
      expect(request.content.url).toBe(
        `${platform.url}/files/${encodeURIComponent(String(request.content.fileId))}`,
      );
    }
  });

  it('shows an item in the chat: the window highlights its message and the panel closes', async () => {
    await openPanel();
    tab('檔案');
    await waitFor(() => expect(items()).toHaveLength(2));
    const row = [...items()].find((item) => item.textContent?.includes('plan.txt'))!;
    fireEvent.click(within(row).getByRole('button', { name: '在聊天室中查看' }));
    await waitFor(() => expect(within(windowOf()).queryByTestId('filter-panel')).toBeNull());
    expect(useWindowStore.getState().highlightedMessageByRoom[ROOM]).toBe('m-file-2');
  });
});
