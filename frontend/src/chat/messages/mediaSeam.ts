// What bubbles ask of the media layer: URLs, download and upload state, downloads, voice playback,
// the preview, and calls joined from a call line. Nothing answers until an implementation is
// installed; each request is logged so what is missing shows in the log.
import { createLogger } from '@/lib/logger';
import type { ChatMessage } from '../chatTypes';

const log = createLogger('MessageMedia');

export type MediaVariant = 'original' | 'thumbnail' | 'sticker' | 'cover' | 'map';

export type DownloadState =
  | { status: 'idle' }
  | { status: 'waiting' }
  | { status: 'downloading'; percent?: number }
  | { status: 'downloaded' }
  | { status: 'failed' };

export interface MessageMedia {
  resolveUrl(message: ChatMessage, variant: MediaVariant): Promise<string | undefined>;
  downloadState(message: ChatMessage): DownloadState;
  uploadPercent(message: ChatMessage): number | undefined;
  download(message: ChatMessage): void;
  cancelDownload(message: ChatMessage): void;
  cancelUpload(message: ChatMessage): void;
  openDownloadLocation(message: ChatMessage): void;
  preview(message: ChatMessage, url?: string): void;
  playVoice(message: ChatMessage): void;
  joinCall(message: ChatMessage): void;
  subscribe(listener: () => void): () => void;
}

const missing =
  (what: string) =>
  (message: ChatMessage): void => {
    log.info(`${what} is not available yet`, message.id);
  };

const NO_MEDIA: MessageMedia = {
  resolveUrl: (message, variant) => {
    // A local send's own preview is the only URL known without the media layer.
    if (message.attachment?.localPreviewUrl && variant !== 'map')
      return Promise.resolve(message.attachment.localPreviewUrl);
    log.info('media URL is not available yet', message.id, variant);
    return Promise.resolve(undefined);
  },
  downloadState: () => ({ status: 'idle' }),
  uploadPercent: () => undefined,
  download: missing('download'),
  cancelDownload: missing('cancel download'),
  cancelUpload: missing('cancel upload'),
  openDownloadLocation: missing('download location'),
  preview: missing('media preview'),
  playVoice: missing('voice playback'),
  joinCall: missing('joining a call'),
  subscribe: () => () => undefined,
};

let current: MessageMedia = NO_MEDIA;

/** Installs the media layer bubbles use; returns a function restoring the previous one. */
export function setMessageMedia(media: MessageMedia): () => void {
  const previous = current;
  current = media;
  return () => {
    current = previous;
  };
}

export const messageMedia = (): MessageMedia => current;
