import { describe, expect, it, vi } from 'vitest';
import { DownloadQueue, downloadKeyOf, type DownloadContext } from './downloadQueue';
import { readDownloadRecords, recordsKey } from './downloadRecords';

interface Pending {
  context: DownloadContext;
  resolve: (value: { savedPath?: string }) => void;
  reject: (error: unknown) => void;
}

function controllable() {
  const started: Record<string, Pending> = {};
  const request = (key: string, extra: { fileId?: string; open?: () => void } = {}) => ({
    key,
    fileName: `${key}.pdf`,
    fileId: extra.fileId,
    open: extra.open,
    download: (context: DownloadContext) =>
      new Promise<{ savedPath?: string }>((resolve, reject) => {
        started[key] = { context, resolve, reject };
      }),
  });
  return { started, request };
}

const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

describe('download queue', () => {
  it('runs two, holds five, rejects the sixth and starts the oldest queued next', async () => {
    const queue = new DownloadQueue();
    const { started, request } = controllable();
    const answers = ['a', 'b', 'c', 'd', 'e', 'f'].map((key) =>
      queue.enqueue(request(key, { fileId: key })),
    );
    expect(answers).toEqual([
      'downloading',
      'downloading',
      'queued',
      'queued',
      'queued',
      'rejected',
    ]);
    expect(queue.task('f')).toBeUndefined();
    expect(Object.keys(started)).toEqual(['a', 'b']);
    started.b!.resolve({ savedPath: '/d/b.pdf' });
    await settle();
    expect(Object.keys(started)).toEqual(['a', 'b', 'c']);
    expect(queue.task('b')).toMatchObject({ status: 'downloaded', savedPath: '/d/b.pdf' });
    expect(queue.enqueue(request('f'))).toBe('queued');
  });

  it('keeps progress monotonic and indeterminate without a total', async () => {
    const queue = new DownloadQueue();
    const { started, request } = controllable();
    queue.enqueue(request('p'));
    const { onProgress } = started.p!.context;
    onProgress(10);
    expect(queue.task('p')?.progress).toMatchObject({ indeterminate: true, percent: undefined });
    onProgress(50, 100);
    onProgress(20, 100);
    expect(queue.task('p')?.progress).toMatchObject({ percent: 50, indeterminate: false });
  });

  it('marks aborts and cancels as cancelled and other failures as failed', async () => {
    const queue = new DownloadQueue();
    const { started, request } = controllable();
    queue.enqueue(request('x'));
    queue.enqueue(request('y'));
    queue.enqueue(request('z'));
    const waited = queue.wait('x');
    queue.cancel('x');
    expect((await waited)?.status).toBe('cancelled');
    expect(started.x!.context.signal.aborted).toBe(true);
    started.x!.resolve({ savedPath: '/late' });
    started.y!.reject(Object.assign(new Error('stop'), { code: 'ERR_CANCELED' }));
    await settle();
    expect(queue.task('x')?.status).toBe('cancelled');
    expect(queue.task('y')?.status).toBe('cancelled');
    started.z!.reject(new Error('下載文件失敗：500'));
    await settle();
    expect(queue.task('z')).toMatchObject({ status: 'failed', error: '下載文件失敗：500' });
  });

  it('records per account and tenant, answers a recorded key at once and ignores open failures', async () => {
    const queue = new DownloadQueue(() => 1000);
    queue.setScope('acc 1', 't/1');
    const { started, request } = controllable();
    const open = vi.fn(() => {
      throw new Error('no viewer');
    });
    queue.enqueue(request('file:f1', { fileId: 'f1', open }));
    queue.enqueue(request('file:https://h/x'));
    started['file:f1']!.resolve({ savedPath: '/home/u/f1.pdf' });
    started['file:https://h/x']!.resolve({});
    await settle();
    expect(open).toHaveBeenCalledOnce();
    expect(recordsKey({ accountId: 'acc 1', tenantId: 't/1' })).toBe(
      'lumo:file-download-records:acc%201:t%2F1',
    );
    const records = readDownloadRecords({ accountId: 'acc 1', tenantId: 't/1' });
    expect(Object.keys(records)).toEqual(['file:f1']);
    expect(records['file:f1']).toMatchObject({ savedPath: '/home/u/f1.pdf', completedAt: 1000 });

    const again = new DownloadQueue();
    again.setScope('acc 1', 't/1');
    const body = vi.fn(() => Promise.resolve({}));
    expect(again.enqueue({ key: 'file:f1', fileName: 'f1.pdf', download: body })).toBe(
      'downloaded',
    );
    expect(body).not.toHaveBeenCalled();
    expect(again.task('file:f1')).toMatchObject({
      savedPath: '/home/u/f1.pdf',
      progress: { percent: 100 },
    });
    again.setScope('acc 1', 'other');
    expect(again.recorded('file:f1')).toBeUndefined();
  });

  it('cancels everything on a scope switch', async () => {
    const queue = new DownloadQueue();
    const { started, request } = controllable();
    queue.enqueue(request('a', { fileId: 'a' }));
    queue.enqueue(request('b', { fileId: 'b' }));
    queue.setScope('other-account', 't');
    expect(queue.snapshot()).toEqual([]);
    expect(started.a!.context.signal.aborted).toBe(true);
    started.a!.resolve({ savedPath: '/a' });
    await settle();
    expect(readDownloadRecords({ accountId: 'other-account', tenantId: 't' })).toEqual({});
  });

  it('ignores unreadable and malformed records', () => {
    localStorage.setItem(
      recordsKey({}),
      '{"k":{"key":"k"},"ok":{"key":"ok","fileName":"n","completedAt":1}}',
    );
    expect(Object.keys(readDownloadRecords({}))).toEqual(['ok']);
    localStorage.setItem(recordsKey({}), 'not json');
    expect(readDownloadRecords({})).toEqual({});
  });

  it.each([
    ['file', { fileId: ' f ', messageId: 'm' }, 'file:f'],
    ['image', { fileId: ' ', messageId: 'm' }, 'image:m'],
    ['video', { directUrl: 'https://h/v.mp4' }, 'video:https://h/v.mp4'],
    ['file', {}, 'file:unknown'],
  ] as const)('keys %s %j as %s', (kind, ids, key) => {
    expect(downloadKeyOf(kind, ids)).toBe(key);
  });
});
