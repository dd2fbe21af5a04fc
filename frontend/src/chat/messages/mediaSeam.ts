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

// Each missing request is logged once per message, so a long list does not flood the log.
const logged = new Set<string>();
const logMissing = (what: string, message: ChatMessage) => {
  const key = `${what}:${message.id}`;
  if (logged.has(key)) return;
  if (logged.size > 1000) logged.clear();
  logged.add(key);
  log.info(`${what} is not available yet`, message.id);
};

const missing =
  (what: string) =>
  (message: ChatMessage): void =>
    logMissing(what, message);

const NO_MEDIA: MessageMedia = {
  resolveUrl: (message, variant) => {
    // A local send's own preview is the only URL known without the media layer.
    if (message.attachment?.localPreviewUrl && variant !== 'map')
      return Promise.resolve(message.attachment.localPreviewUrl);
    logMissing(`${variant} URL`, message);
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
