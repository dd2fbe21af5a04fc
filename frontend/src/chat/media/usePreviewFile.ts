// A previewed file's bytes turned into what its view shows: resolved through the media cache,
// fetched, read; results that arrive after the item changed are dropped.
import { useEffect, useRef, useState } from 'react';
import { getCachedMediaBlob } from './mediaCache';
import type { PreviewItem } from './previewStore';
import { isPageLocalUrl, type MediaKind } from './resolveMedia';
import { useResolvedMediaUrl } from './useResolvedMediaUrl';

export type PreviewFileState<T> =
  { status: 'loading' } | { status: 'failed' } | { status: 'ready'; value: T };

export function usePreviewFile<T>(
  item: PreviewItem,
  mediaType: MediaKind,
  read: (response: Response) => Promise<T>,
): PreviewFileState<T> {
  const resolved = useResolvedMediaUrl({
    primaryUrl: item.fullUrl ?? item.previewUrl,
    fileId: item.fileId,
    mediaType,
  });
  const reader = useRef(read);
  reader.current = read;
  const [state, setState] = useState<PreviewFileState<T>>({ status: 'loading' });
  useEffect(() => {
    if (resolved.isLoading) return;
    let live = true;
    if (!resolved.url) {
      setState({ status: 'failed' });
      return;
    }
    const url = resolved.url;
    const fileId = item.fileId;
    // The page's policy lets fetch reach no object URL: a cached file is read from its blob.
    const load = async (): Promise<Response> => {
      const blob =
        fileId && isPageLocalUrl(url) ? await getCachedMediaBlob(fileId, 'full') : undefined;
      return blob ? new Response(blob) : fetch(url);
    };
    load()
      .then((response) => {
        if (!response.ok) throw new Error(String(response.status));
        return reader.current(response);
      })
      .then((value) => live && setState({ status: 'ready', value }))
      .catch(() => live && setState({ status: 'failed' }));
    return () => {
      live = false;
    };
  }, [resolved.url, resolved.isLoading, item.fileId]);
  return state;
}
