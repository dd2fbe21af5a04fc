import 'fake-indexeddb/auto';
import { act, renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { platformOrigins } from '@/api/environment';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { ChatMessage } from '../chatTypes';
import { messageMedia } from '../messages/mediaSeam';
import { signedInSecretary } from '../testSupport';
import { getCachedMediaBlob, releaseCachedMediaUrls } from './mediaCache';
import { createMessageMediaLayer } from './messageMediaLayer';
import { useResolvedMediaUrl } from './useResolvedMediaUrl';
import { stubMediaGlobals } from './mediaGlobals.test-support';

const FILE_DOWNLOAD = '/base/attachment/v1/file/download';

async function addFile(
  platform: DevPlatform,
  file: { fileName: string; type: string; content: string; thumbnail?: string },
): Promise<string> {
  const answer = await control<{ fileId: string }>(platform, 'media/files', 'POST', {
    fileName: file.fileName,
    type: file.type,
    contentBase64: Buffer.from(file.content).toString('base64'),
    thumbnailBase64: file.thumbnail ? Buffer.from(file.thumbnail).toString('base64') : undefined,
    thumbnailType: 'image/jpeg',
  });
  return answer.fileId;
}

const downloadsOf = async (platform: DevPlatform) =>
  (await requestsOf(platform)).filter((entry) => entry.path === FILE_DOWNLOAD).length;

const message = (
  type: ChatMessage['type'],
  attachment: ChatMessage['attachment'],
): ChatMessage => ({
  id: `m-${type}-${attachment?.fileId}`,
  roomId: 'r1',
  sender: 'other',
  type,
  text: '',
  createdAt: 1,
  status: 'delivered',
  attachment,
});

describe('media through the cache', () => {
  const getPlatform = withDevPlatform();

  beforeEach(async () => {
    await signedInSecretary(getPlatform());
    stubMediaGlobals();
  }, 30000);

  afterEach(() => {
    releaseCachedMediaUrls();
    vi.unstubAllGlobals();
  });

  it('downloads a thumbnail once and serves it again from the cache', async () => {
    const platform = getPlatform();
    const fileId = await addFile(platform, {
      fileName: 'p.png',
      type: 'image/png',
      content: 'FULL',
      thumbnail: 'TH',
    });
    const layer = createMessageMediaLayer(messageMedia());
    const image = message('image', { fileId, fileUrl: `${platform.url}/files/${fileId}` });
    const first = await layer.resolveUrl(image, 'thumbnail');
    releaseCachedMediaUrls();
    const again = await layer.resolveUrl(image, 'thumbnail');
    expect(first).toMatch(/^blob:media-/);
    expect(again).toMatch(/^blob:media-/);
    expect(await downloadsOf(platform)).toBe(1);
    expect(await (await getCachedMediaBlob(fileId, 'thumbnail'))?.text()).toBe('TH');
    expect(await getCachedMediaBlob(fileId, 'full')).toBeUndefined();
  });

  // the preview loads the bytes into a frame: a PDF served as a page must not become one
  it.each(['application/octet-stream', 'text/html', 'image/svg+xml'])(
    'stores a PDF served as %s as a PDF',
    async (servedType) => {
      const platform = getPlatform();
      const fileId = await addFile(platform, {
        fileName: 'r.pdf',
        type: servedType,
        content: '%PDF-1.4',
      });
      const layer = createMessageMediaLayer(messageMedia());
      await layer.resolveUrl(message('file', { fileId, fileName: 'r.pdf' }), 'original');
      const blob = await getCachedMediaBlob(fileId, 'full');
      expect(blob?.type).toBe('application/pdf');
      expect(await blob?.text()).toBe('%PDF-1.4');
    },
  );

  it('downloads a broken image once more, then keeps the error', async () => {
    const platform = getPlatform();
    const fileId = await addFile(platform, {
      fileName: 'b.png',
      type: 'image/png',
      content: 'not an image',
    });
    const { result } = renderHook(() =>
      useResolvedMediaUrl({ fileId, mediaType: 'image', primaryUrl: 'https://cdn.invalid/b.png' }),
    );
    await waitFor(() => expect(result.current.isLoading).toBe(false));
    const initial = await downloadsOf(platform);
    expect(initial).toBe(1);
    const first = result.current.url;
    act(() => result.current.handleError());
    // The retry has finished once its new object URL is shown.
    await waitFor(() => expect(result.current.url).not.toBe(first));
    expect(await downloadsOf(platform)).toBe(2);
    act(() => result.current.handleError());
    await waitFor(() => expect(result.current.hasError).toBe(true));
    expect(await downloadsOf(platform)).toBe(2);
  });

  it('falls back to a direct URL of the platform when the file cannot be downloaded', async () => {
    const layer = createMessageMediaLayer(messageMedia());
    const platform = [...platformOrigins()][0]!;
    const resolve = (thumbnailUrl: string) =>
      layer.resolveUrl(message('image', { fileId: 'file-missing', thumbnailUrl }), 'thumbnail');
    expect(await resolve(`${platform}/t.jpg`)).toBe(`${platform}/t.jpg`);
    // Another host's address is never loaded by the page, not even as the last resort.
    expect(await resolve('https://cdn.invalid/t.jpg')).toBeUndefined();
    expect(await downloadsOf(getPlatform())).toBe(2);
  });
});
