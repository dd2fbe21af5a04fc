// Uploads from a chat window against the in-process dev platform: an image picked in the system
// dialog goes through the tray to the platform and its message replaces the upload's bubble;
// pasted files; a refused upload retried; an upload cancelled and deleted; a file attachment.
import { createHash } from 'node:crypto';
import { fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { roomMessagesOf } from '../stores/roomMessagesStore';
import { renderRoomWindow, roomWindowOf } from '../windows/roomWindow.test-support';
import { intakeDeps } from './pickMedia';
import { uploadDeps } from './sendMedia';
import { signedInForUploads } from './uploadTestSupport';
import { enqueueUploadTask, getUploadTasksSnapshot, whenUploadsIdle } from './uploadTasks';

const devPlatform = withDevPlatform();
const ROOM = 'room-demo-members';
const UPLOAD_PATH = '/base/attachment/v2/message/upload';
let platform: DevPlatform;
let shell: FakeShell;

/** PNG bytes: the signature, an IHDR chunk of the given size and some filler. */
function png(width: number, height: number, filler = 'pixels'): Uint8Array<ArrayBuffer> {
  const bytes = new Uint8Array(33 + filler.length);
  bytes.set([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13]);
  bytes.set(new TextEncoder().encode('IHDR'), 12);
  const view = new DataView(bytes.buffer);
  view.setUint32(16, width);
  view.setUint32(20, height);
  bytes.set(new TextEncoder().encode(filler), 33);
  return bytes;
}

const isPng = async (file: Blob) => {
  const head = new Uint8Array(await file.slice(0, 4).arrayBuffer());
  return head[0] === 0x89 && head[1] === 0x50 && head[2] === 0x4e && head[3] === 0x47;
};

const sha256 = (bytes: Uint8Array) => createHash('sha256').update(bytes).digest('hex');
const base64 = (bytes: Uint8Array) => Buffer.from(bytes).toString('base64');

interface LoggedUpload {
  fileId: string;
  fileName: string;
  messageType: string;
  sha256: string;
  width?: number;
}
const uploads = () => control<LoggedUpload[]>(platform, 'uploads');
const sentRequests = async () =>
  (await requestsOf(platform, 'SendMessage')).map(
    (r) => r.variables!.request as { id: string; type: string; content: Record<string, unknown> },
  );

const windowOf = () => roomWindowOf(ROOM);
const uploadBubbles = () =>
  windowOf().querySelectorAll<HTMLElement>('[data-message-id^="uploading-chat-upload-"]');
const trayItems = () => windowOf().querySelectorAll('[data-testid="tray-item"]');
const composer = () => within(windowOf()).getByTestId('composer');
const tray = () => within(windowOf()).getByTestId('media-tray');
const field = () => within(windowOf()).getByRole('textbox');

async function openRoom() {
  await renderRoomWindow(ROOM);
}

function openMore(entry: string) {
  fireEvent.click(within(composer()).getByRole('button', { name: '更多' }));
  fireEvent.click(within(composer()).getByRole('button', { name: entry }));
}

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInForUploads(platform);
  // the runner has no image decoder: a PNG signature is what decodes, its header gives the size
  vi.spyOn(intakeDeps, 'decodable').mockImplementation(isPng);
  vi.spyOn(uploadDeps.imageCodec, 'decode').mockImplementation(async (file) => {
    if (!(await isPng(file))) throw new Error('undecodable');
    const view = new DataView(await file.slice(16, 24).arrayBuffer());
    const canvas = document.createElement('canvas');
    return Object.assign(canvas, {
      width: view.getUint32(0),
      height: view.getUint32(4),
      close: () => undefined,
    });
  });
  await control(platform, 'uploads', 'DELETE');
  await control(platform, 'uploads/limit', 'POST', { maxBytes: null });
}, 30000);

afterEach(() => {
  vi.restoreAllMocks();
});

describe('uploads from a chat window', { timeout: 40000 }, () => {
  it('sends a PNG chosen in the system dialog with its bytes, and its message replaces the upload bubble', async () => {
    const bytes = png(640, 480);
    shell.on('plugin:dialog|open', (args) => {
      expect((args as { options: { multiple: boolean } }).options.multiple).toBe(true);
      return ['/home/demo/Pictures/shot.png'];
    });
    shell.on('read_media_file_for_upload', () => ({
      name: 'shot.png',
      mimeType: 'image/png',
      size: bytes.length,
      extension: 'png',
      base64: base64(bytes),
    }));
    await openRoom();
    openMore('圖片 / 影片');
    await waitFor(() => expect(trayItems()).toHaveLength(1));
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      path: UPLOAD_PATH,
      delayMs: 600,
      times: 1,
    });
    fireEvent.click(within(tray()).getByRole('button', { name: '發送' }));
    expect(trayItems()).toHaveLength(0);
    await waitFor(() => expect(uploadBubbles()).toHaveLength(1));
    expect(uploadBubbles()[0]!.textContent).toContain('上傳中');

    await waitFor(() => expect(uploadBubbles()).toHaveLength(0));
    await waitFor(() => expect(getUploadTasksSnapshot().tasks[0]?.status).toBe('uploaded'));
    const [task] = getUploadTasksSnapshot().tasks;
    expect(task).toMatchObject({ width: 640, height: 480 });
    const [logged] = await uploads();
    expect(logged).toMatchObject({
      fileName: 'shot.png',
      messageType: 'Image',
      sha256: sha256(bytes),
    });
    await waitFor(async () => expect(await sentRequests()).toHaveLength(1));
    const [request] = await sentRequests();
    expect(request).toMatchObject({ id: task!.key, type: 'Image' });
    expect(request!.content).toMatchObject({ fileId: logged!.fileId, width: 640, height: 480 });
    const delivered = roomMessagesOf(ROOM).find((message) => message.id === task!.key);
    expect(delivered).toMatchObject({ type: 'image', status: 'sent' });
    expect(windowOf().querySelector(`[data-message-id="${task!.key}"]`)).not.toBeNull();
  });

  it('takes pasted images into the tray and turns away what it cannot take', async () => {
    const shot = new File([png(2, 2)], '', { type: 'image/png', lastModified: 1 });
    shell.on('read_image_clipboard', () => ({
      imageBase64: base64(png(3, 3)),
      mimeType: 'image/png',
      width: 3,
      height: 3,
    }));
    await openRoom();
    fireEvent.paste(field(), {
      clipboardData: {
        items: [{ kind: 'file', getAsFile: () => shot }],
        files: [shot],
        types: ['Files'],
      },
    });
    await waitFor(() => expect(trayItems()).toHaveLength(1));
    expect(trayItems()[0]!.querySelector('button')!.title).toMatch(/^clipboard-image-\d+\.png$/);

    const svg = new File(['<svg/>'], 'logo.svg', { type: 'image/svg+xml' });
    const pdf = new File(['%PDF-1.4'], 'report.pdf', { type: 'application/pdf' });
    const broken = new File(['not an image'], 'broken.png', { type: 'image/png' });
    fireEvent.paste(field(), {
      clipboardData: { items: [], files: [svg, pdf, broken], types: ['Files'] },
    });
    expect(await screen.findByText('圖片格式不支援')).toBeTruthy();
    expect(await screen.findByText('其他檔案請使用附件按鈕')).toBeTruthy();
    expect(await screen.findByText('無法讀取剪貼簿圖片')).toBeTruthy();
    expect(trayItems()).toHaveLength(1);

    // no file the page can see: the shell's clipboard image is read
    fireEvent.paste(field(), { clipboardData: { items: [], files: [], types: ['image/png'] } });
    await waitFor(() => expect(trayItems()).toHaveLength(2));
    // "清除" empties the tray
    fireEvent.click(within(tray()).getByRole('button', { name: '清除' }));
    expect(trayItems()).toHaveLength(0);
  });

  it('keeps a refused upload failed with "重新上傳", and sends it once retried', async () => {
    await openRoom();
    await control(platform, 'uploads/limit', 'POST', { maxBytes: 4 });
    openMore('附件');
    const input = windowOf().querySelector<HTMLInputElement>('[data-testid="attachment-input"]')!;
    const notes = new File(['meeting notes'], 'notes.txt', { type: 'text/plain' });
    fireEvent.change(input, { target: { files: [notes] } });
    expect(within(windowOf()).queryByTestId('more-panel')).toBeNull();
    expect(await screen.findByText(/上传失败：413/)).toBeTruthy();
    await waitFor(() => expect(uploadBubbles()).toHaveLength(1));
    const bubble = uploadBubbles()[0]!;
    expect(bubble.textContent).toContain('notes.txt');
    expect(await sentRequests()).toEqual([]);

    await control(platform, 'uploads/limit', 'POST', { maxBytes: null });
    fireEvent.click(within(bubble).getByRole('button', { name: '重新上傳' }));
    await waitFor(() => expect(uploadBubbles()).toHaveLength(0));
    await waitFor(async () => expect(await sentRequests()).toHaveLength(1));
    const [request] = await sentRequests();
    const [logged] = await uploads();
    expect(logged).toMatchObject({ fileName: 'notes.txt', messageType: 'File' });
    expect(request).toMatchObject({ type: 'File' });
    expect(request!.content).toMatchObject({ fileId: logged!.fileId, name: 'notes.txt', size: 13 });
  });

  it('cancels an upload under way: nothing is sent, and "刪除" takes the bubble away', async () => {
    await openRoom();
    await control(platform, 'failures', 'POST', {
      kind: 'slow',
      path: UPLOAD_PATH,
      delayMs: 800,
      times: 1,
    });
    const input = windowOf().querySelector<HTMLInputElement>('[data-testid="media-input"]')!;
    fireEvent.change(input, {
      target: { files: [new File([png(8, 8)], 'slow.png', { type: 'image/png' })] },
    });
    await waitFor(() => expect(trayItems()).toHaveLength(1));
    fireEvent.click(within(tray()).getByRole('button', { name: '發送' }));
    await waitFor(() => expect(uploadBubbles()).toHaveLength(1));
    const cancel = await within(uploadBubbles()[0]!).findByRole('button', { name: '取消上傳' });
    fireEvent.click(cancel);
    await waitFor(() => expect(uploadBubbles()[0]!.textContent).toContain('已取消上傳'));
    // the cancelled run has ended: whatever it would have sent is in the platform's log
    await whenUploadsIdle();
    expect(await sentRequests()).toEqual([]);
    expect(getUploadTasksSnapshot().tasks[0]!.status).toBe('cancelled');
    fireEvent.click(within(uploadBubbles()[0]!).getByRole('button', { name: '刪除' }));
    await waitFor(() => expect(uploadBubbles()).toHaveLength(0));
    expect(getUploadTasksSnapshot().tasks).toEqual([]);
  });

  it('keeps media the full queue refuses in the tray, with a toast', async () => {
    await renderRoomWindow(ROOM);
    // nine uploads of another room hold the queue
    for (let i = 0; i < 9; i += 1) {
      enqueueUploadTask({
        key: `chat-upload-elsewhere-${i}`,
        roomId: 'elsewhere',
        fileName: `held-${i}.png`,
        fileSizeBytes: 1,
        mimeType: 'image/png',
        kind: 'image',
        upload: ({ signal }) =>
          new Promise((_, reject) => signal.addEventListener('abort', reject)),
      });
    }
    const input = windowOf().querySelector<HTMLInputElement>('[data-testid="media-input"]')!;
    fireEvent.change(input, {
      target: { files: [new File([png(4, 4)], 'late.png', { type: 'image/png' })] },
    });
    await waitFor(() => expect(trayItems()).toHaveLength(1));
    fireEvent.click(within(tray()).getByRole('button', { name: '發送' }));
    expect(await screen.findByText('上傳任務過多，請稍後再試')).toBeTruthy();
    expect(trayItems()).toHaveLength(1);
    expect(uploadBubbles()).toHaveLength(0);
    expect(getUploadTasksSnapshot().tasks.filter((task) => task.roomId === ROOM)).toEqual([]);
  });
});
