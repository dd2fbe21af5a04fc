import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import type { ChatMessage } from '../chatTypes';
import { messageMedia } from '../messages/mediaSeam';
import { signedInSecretary } from '../testSupport';
import { downloadQueue, setDownloadScope } from './downloadQueue';
import { readDownloadRecords } from './downloadRecords';
import { createMessageMediaLayer, downloadMessageAttachment } from './messageMediaLayer';
import { downloadAttachment } from './saveAttachment';

async function addFile(platform: DevPlatform, fileName: string, content: string): Promise<string> {
  const answer = await control<{ fileId: string }>(platform, 'media/files', 'POST', {
    fileName,
    type: 'application/pdf',
    contentBase64: Buffer.from(content).toString('base64'),
  });
  return answer.fileId;
}

const fileMessage = (id: string, attachment: ChatMessage['attachment']): ChatMessage => ({
  id,
  roomId: 'r1',
  sender: 'customer',
  type: 'file',
  text: '',
  createdAt: 1,
  status: 'delivered',
  attachment,
});

describe('attachment downloads inside the shell', () => {
  const getPlatform = withDevPlatform();
  let shell: FakeShell;
  let saved: Array<Record<string, unknown>>;
  let opened: string[];
  let tenantId = '';

  beforeEach(async () => {
    shell = await signedInSecretary(getPlatform());
    tenantId = `tenant-${Math.random()}`;
    setDownloadScope('acc-test', tenantId);
    saved = [];
    opened = [];
    shell.on('download_attachment_file', async (args) => {
      saved.push(args as Record<string, unknown>);
      const response = await fetch(String((args as { url: string }).url));
      expect(response.ok).toBe(true);
      return `/home/u/Downloads/LumoDesktop/attachments/${(args as { fileName: string }).fileName}`;
    });
    shell.on('open_path', (args) => {
      opened.push(String((args as { path: string }).path));
      return null;
    });
  }, 30000);

  afterEach(() => setDownloadScope(undefined, undefined));

  it('saves through the shell by the download address, records it and opens its folder', async () => {
    const platform = getPlatform();
    const fileId = await addFile(platform, 'report.pdf', '%PDF-1.4 body');
    const message = fileMessage('m-pdf', { fileId, fileName: 'report.pdf', fileSize: 13 });
    const layer = createMessageMediaLayer(messageMedia());
    expect(downloadMessageAttachment(message)).toBe(true);
    const task = await downloadQueue().wait(`file:${fileId}`);
    expect(task).toMatchObject({
      status: 'downloaded',
      savedPath: '/home/u/Downloads/LumoDesktop/attachments/report.pdf',
    });
    expect(saved).toEqual([{ url: `${platform.url}/files/${fileId}`, fileName: 'report.pdf' }]);
    expect(layer.downloadState(message)).toEqual({ status: 'downloaded' });
    const scope = (
      downloadQueue() as unknown as { scope: { accountId?: string; tenantId?: string } }
    ).scope;
    expect(readDownloadRecords(scope)[`file:${fileId}`]).toMatchObject({ fileName: 'report.pdf' });
    layer.openDownloadLocation(message);
    await vi.waitFor(() => expect(opened).toEqual(['/home/u/Downloads/LumoDesktop/attachments']));
  });

  it('fails a file without any link and refuses a sixth download', async () => {
    const broken = fileMessage('m-none', { fileName: 'nothing.pdf' });
    downloadMessageAttachment(broken);
    const task = await downloadQueue().wait('file:m-none');
    expect(task).toMatchObject({ status: 'failed', error: '文件链接无效' });

    shell.on('download_attachment_file', () => new Promise(() => undefined));
    const platform = getPlatform();
    const answers: boolean[] = [];
    for (let i = 0; i < 6; i += 1) {
      const fileId = await addFile(platform, `f${i}.pdf`, `bytes ${i}`);
      answers.push(
        downloadMessageAttachment(fileMessage(`m${i}`, { fileId, fileName: `f${i}.pdf` })),
      );
    }
    expect(answers).toEqual([true, true, true, true, true, false]);
  });
});

describe('attachment downloads in a plain page', () => {
  const getPlatform = withDevPlatform();
  beforeEach(async () => {
    await signedInSecretary(getPlatform());
  }, 30000);

  it("hands the direct URL's bytes to the page and reports a stale address", async () => {
    const platform = getPlatform();
    const fileId = await addFile(platform, 'notes.txt', 'seeded bytes');
    const handed: Array<{ size: number; name: string; text: string }> = [];
    const deps = {
      isShell: () => false,
      shellDownload: () => Promise.reject(new Error('not in the shell')),
      pageDownload: (blob: Blob, name: string) => {
        handed.push({ size: blob.size, name, text: '' });
        void blob.text().then((text) => (handed[handed.length - 1]!.text = text));
      },
    };
    const directUrl = `${platform.url}/files/${fileId}`;
    expect(await downloadAttachment({ directUrl, fileName: 'notes.txt' }, deps)).toEqual({});
    await vi.waitFor(() =>
      expect(handed).toEqual([{ size: 12, name: 'notes.txt', text: 'seeded bytes' }]),
    );

    await control(platform, 'media/stale', 'POST', { fileId });
    const failure = downloadAttachment({ directUrl, fileName: 'notes.txt' }, deps);
    await expect(failure).rejects.toThrow(/^下載文件失敗：403 .*链接已失效/);
    await expect(downloadAttachment({ fileName: 'none' }, deps)).rejects.toThrow('文件链接无效');
  });
});
