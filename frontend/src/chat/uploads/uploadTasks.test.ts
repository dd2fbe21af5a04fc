// The upload task store: one upload at a time, nine held at most, stale runs ignored, progress
// that never moves back, and cancel, retry and remove.
import { beforeEach, describe, expect, it } from 'vitest';
import { UploadTaskStore, type UploadRunContext, type UploadTaskRequest } from './uploadTasks';

interface Gate {
  context: UploadRunContext;
  resolve(): void;
  reject(error: unknown): void;
}

let store: UploadTaskStore;
let released: string[];
let gates: Map<string, Gate[]>;

/** A task whose body waits until the test settles it; every run is kept in `gates`. */
function request(key: string, patch: Partial<UploadTaskRequest> = {}): UploadTaskRequest {
  return {
    key,
    roomId: 'room-1',
    fileName: `${key}.png`,
    fileSizeBytes: 1000,
    mimeType: 'image/png',
    kind: 'image',
    upload: (context) =>
      new Promise<void>((resolve, reject) => {
        const list = gates.get(key) ?? [];
        list.push({ context, resolve, reject });
        gates.set(key, list);
        context.signal.addEventListener('abort', () =>
          reject(Object.assign(new Error('aborted'), { name: 'AbortError' })),
        );
      }),
    ...patch,
  };
}

const lastRun = (key: string) => gates.get(key)!.at(-1)!;
const statusOf = (key: string) => store.task(key)?.status;
const settle = () => new Promise((resolve) => setTimeout(resolve, 0));

beforeEach(() => {
  let now = 1000;
  released = [];
  gates = new Map();
  store = new UploadTaskStore(
    () => now++,
    (url) => released.push(url),
  );
});

describe('the upload task store', () => {
  it('runs one upload at a time and starts the oldest queued one when it ends', async () => {
    store.enqueue(request('a'));
    store.enqueue(request('b'));
    store.enqueue(request('c'));
    expect(['a', 'b', 'c'].map(statusOf)).toEqual(['uploading', 'queued', 'queued']);
    lastRun('a').resolve();
    await settle();
    expect(['a', 'b', 'c'].map(statusOf)).toEqual(['uploaded', 'uploading', 'queued']);
    expect(store.task('a')!.progress.percent).toBe(100);
    lastRun('b').reject(new Error('网络错误'));
    await settle();
    expect(store.task('b')).toMatchObject({ status: 'failed', error: '网络错误' });
    expect(statusOf('c')).toBe('uploading');
  });

  it('keeps nine queued or uploading and rejects the tenth without storing it', () => {
    for (let i = 0; i < 9; i += 1)
      expect(store.enqueue(request(`t${i}`)).status).not.toBe('rejected');
    const revision = store.snapshot().revision;
    expect(store.enqueue(request('tenth')).status).toBe('rejected');
    expect(store.task('tenth')).toBeUndefined();
    expect(store.snapshot().revision).toBe(revision);
    // a key already held answers the stored task unchanged
    expect(store.enqueue(request('t3', { fileName: 'other' })).fileName).toBe('t3.png');
  });

  it('ignores progress and size from a stale run, and never moves progress backwards', async () => {
    store.enqueue(request('a'));
    const first = lastRun('a').context.run;
    store.progress('a', first, 600);
    store.progress('a', first, 300);
    expect(store.task('a')!.progress).toMatchObject({ loaded: 600, percent: 60 });
    store.cancel('a');
    await settle();
    expect(store.retry('a')).toBe(true);
    const second = lastRun('a').context.run;
    expect(second).not.toBe(first);
    store.progress('a', first, 900);
    store.setDimensions('a', { width: 10, height: 10 }, first);
    expect(store.markSending('a', {}, first)).toBe(false);
    expect(store.task('a')!.progress.percent).toBe(0);
    expect(store.task('a')!.width).toBeUndefined();
    store.setDimensions('a', { width: 640.4, height: 480 }, second);
    expect(store.markSending('a', {}, second)).toBe(true);
    expect(store.task('a')).toMatchObject({ status: 'sending', width: 640, height: 480 });
    // the stale run's late end changes nothing
    gates.get('a')![0]!.resolve();
    await settle();
    expect(statusOf('a')).toBe('sending');
    lastRun('a').resolve();
    await settle();
    expect(statusOf('a')).toBe('uploaded');
  });

  it.each([
    ['an AbortError', Object.assign(new Error('x'), { name: 'AbortError' }), 'cancelled'],
    ['an ERR_CANCELED code', Object.assign(new Error('x'), { code: 'ERR_CANCELED' }), 'cancelled'],
    ['any other error', new Error('boom'), 'failed'],
  ])('marks a body that throws %s as %s', async (_label, error, status) => {
    store.enqueue(request('a'));
    lastRun('a').reject(error);
    await settle();
    expect(statusOf('a')).toBe(status);
  });

  it('cancels by aborting, starts the next, and retries only failed or cancelled tasks', async () => {
    store.enqueue(request('a'));
    store.enqueue(request('b'));
    const signal = lastRun('a').context.signal;
    expect(store.retry('a')).toBe(false);
    store.cancel('a');
    expect(signal.aborted).toBe(true);
    expect(statusOf('a')).toBe('cancelled');
    expect(statusOf('b')).toBe('uploading');
    // a retry while another uploads waits in the queue, then runs
    expect(store.retry('a')).toBe(true);
    expect(statusOf('a')).toBe('queued');
    expect(store.retry('a')).toBe(false);
    lastRun('b').resolve();
    await settle();
    expect(statusOf('a')).toBe('uploading');
    expect(gates.get('a')).toHaveLength(2);
  });

  it('removes a task, aborting it and releasing its page-local preview', async () => {
    store.enqueue(
      request('a', { previewUrl: 'blob:http://x/1', posterUrl: 'data:image/jpeg;base64,' }),
    );
    store.enqueue(request('b'));
    const signal = lastRun('a').context.signal;
    store.remove('a');
    expect(signal.aborted).toBe(true);
    expect(store.task('a')).toBeUndefined();
    expect(released).toEqual(['blob:http://x/1']);
    expect(statusOf('b')).toBe('uploading');
    await settle();
    expect(store.snapshot().tasks.map((task) => task.key)).toEqual(['b']);
  });

  it('lets every task go at once: the running one aborted, none started after, previews released', async () => {
    store.enqueue(request('a', { previewUrl: 'blob:http://x/1' }));
    store.enqueue(request('b', { previewUrl: 'blob:http://x/2' }));
    const signal = lastRun('a').context.signal;
    store.clear();
    expect(signal.aborted).toBe(true);
    expect(store.snapshot().tasks).toEqual([]);
    expect(released).toEqual(['blob:http://x/1', 'blob:http://x/2']);
    await settle();
    expect(gates.has('b')).toBe(false);
    expect(store.snapshot().tasks).toEqual([]);
  });

  it('tells listeners of each change with a new revision', () => {
    const revisions: number[] = [];
    const stop = store.subscribe(() => revisions.push(store.snapshot().revision));
    store.enqueue(request('a'));
    store.progress('a', lastRun('a').context.run, 10);
    stop();
    store.cancel('a');
    expect(revisions).toEqual([1, 2]);
  });
});
