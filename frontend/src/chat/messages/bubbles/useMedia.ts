// Hooks over the media layer: a resolved URL and the live download/upload state of a message.
import { useEffect, useState, useSyncExternalStore } from 'react';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia, type DownloadState, type MediaVariant } from '../mediaSeam';

export interface MediaUrlState {
  url?: string;
  /** Whether the media layer has answered for the message's current attachment. */
  settled: boolean;
}

/** The media layer's URL of a message's variant, and whether it has answered yet. */
export function useMediaUrlState(message: ChatMessage, variant: MediaVariant): MediaUrlState {
  const attachmentKey = JSON.stringify(message.attachment ?? {});
  const key = `${message.id}\u0000${variant}\u0000${attachmentKey}`;
  const [answer, setAnswer] = useState<{ key: string; url?: string } | null>(null);
  useEffect(() => {
    let live = true;
    messageMedia()
      .resolveUrl(message, variant)
      .then((resolved) => {
        if (live) setAnswer({ key, url: resolved });
      })
      .catch(() => {
        if (live) setAnswer({ key, url: undefined });
      });
    return () => {
      live = false;
    };
    // The attachment's content decides the URL, not the message object's identity.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [key]);
  // An answer for another attachment is no answer: the URL shown so far stays until the new one.
  return { url: answer?.url, settled: answer?.key === key };
}

export function useMediaUrl(message: ChatMessage, variant: MediaVariant): string | undefined {
  return useMediaUrlState(message, variant).url;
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
