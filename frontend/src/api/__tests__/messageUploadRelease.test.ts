// An upload with progress against the in-process dev platform lets go of what it held once it
// has ended: the caller's signal outlives it (one controller may serve many uploads), and the
// upload's request, file and progress callback must not stay reachable through that signal.
import { setFlagsFromString } from 'node:v8';
import { runInNewContext } from 'node:vm';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { signedInSecretary } from '@/chat/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import { FetchXhr } from '@/test/fetchXhr';
import { uploadMessageFile } from '../rest/messageUpload';

setFlagsFromString('--expose-gc');
const collectGarbage = runInNewContext('gc') as () => void;

const devPlatform = withDevPlatform();
let platform: DevPlatform;

beforeEach(async () => {
  platform = devPlatform();
  await signedInSecretary(platform);
  vi.stubGlobal('XMLHttpRequest', FetchXhr);
  await control(platform, 'uploads', 'DELETE');
}, 30000);

afterEach(async () => {
  await control(platform, 'uploads/limit', 'POST', { maxBytes: null });
});

/** A task of its own: what the finished job kept alive for its WeakRefs is let go. */
const nextTask = () => new Promise<void>((resolve) => setTimeout(resolve, 0));

/** Whether the object behind `ref` is still reachable after full collections. */
async function stillReachable(ref: WeakRef<object>): Promise<boolean> {
  for (let round = 0; round < 3; round += 1) {
    await nextTask();
    collectGarbage();
  }
  return ref.deref() !== undefined;
}

/** Uploads a file with a progress callback; answers a weak reference to that callback. */
async function uploadOnce(signal: AbortSignal): Promise<{ outcome: string; progress: WeakRef<object> }> {
  const onProgress = (_percent: number) => undefined;
  const progress = new WeakRef(onProgress);
  const outcome = await uploadMessageFile({
    file: new Blob(['the quarterly report']),
    fileName: 'report.txt',
    messageType: 'File',
    signal,
    onProgress,
  }).then(
    (uploaded) => (uploaded.fileUrl ? 'uploaded' : 'no address'),
    (error: unknown) => String((error as { name?: unknown } | null)?.name),
  );
  return { outcome, progress };
}

describe('message upload with progress', () => {
  it.each([
    ['answered', null, 'uploaded'],
    ['refused as too large', 4, 'ServerError'],
  ])('is released by the signal it was given once %s', async (_case, maxBytes, expected) => {
    await control(platform, 'uploads/limit', 'POST', { maxBytes });
    const controller = new AbortController();
    const { outcome, progress } = await uploadOnce(controller.signal);
    expect(outcome).toBe(expected);
    expect(await stillReachable(progress)).toBe(false);
    // the signal itself stays usable for what comes next
    expect(controller.signal.aborted).toBe(false);
  });

  it('is not sent once its signal has aborted while the request was being prepared', async () => {
    const controller = new AbortController();
    const running = uploadOnce(controller.signal);
    controller.abort();
    const { outcome, progress } = await running;
    expect(outcome).toBe('AbortError');
    expect(await control<unknown[]>(platform, 'uploads')).toEqual([]);
    expect(await stillReachable(progress)).toBe(false);
  });
});
