// Hooks over the media layer: a resolved URL and the live download/upload state of a message.
import { useEffect, useState, useSyncExternalStore } from 'react';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia, type DownloadState, type MediaVariant } from '../mediaSeam';

export function useMediaUrl(message: ChatMessage, variant: MediaVariant): string | undefined {
  const [url, setUrl] = useState<string | undefined>(undefined);
  const attachmentKey = JSON.stringify(message.attachment ?? {});
  useEffect(() => {
    let live = true;
    messageMedia()
      .resolveUrl(message, variant)
      .then((resolved) => {
        if (live) setUrl(resolved);
      })
      .catch(() => {
        if (live) setUrl(undefined);
      });
    return () => {
      live = false;
    };
    // The attachment's content decides the URL, not the message object's identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [message.id, attachmentKey, variant]);
  return url;
}

export function useTransferState(message: ChatMessage): {
  download: DownloadState;
  uploadPercent: number | undefined;
} {
  const media = messageMedia();
  const snapshot = useSyncExternalStore(
    (listener) => media.subscribe(listener),
    () => JSON.stringify([media.downloadState(message), media.uploadPercent(message) ?? null]),
  );
  const [download, upload] = JSON.parse(snapshot) as [DownloadState, number | null];
  return { download, uploadPercent: upload ?? undefined };
}
