// The composer's media side: the tray, the two file inputs (media, and one file of any type),
// the media and attachment buttons' actions and the paste handler.
import { useEffect, useRef, useState, type ClipboardEvent, type ReactNode } from 'react';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { MediaTray } from './MediaTray';
import { MEDIA_ACCEPT } from './mediaIntake';
import { pasteIntoTray } from './pasteMedia';
import { clearPendingMedia, pendingMediaOf } from './pendingMedia';
import { pickMedia, takeInFiles } from './pickMedia';
import { sendFileAttachment, sendPendingMedia, type MediaSender } from './sendMedia';

const log = createLogger('ComposerMedia');

export interface ComposerMedia {
  tray: ReactNode;
  inputs: ReactNode;
  pickMedia(): void;
  pickAttachment(): void;
  onPaste(event: ClipboardEvent<HTMLElement>): void;
  /** Sends what the tray holds; false when nothing was sent. */
  sendTray(): Promise<boolean>;
}

const filesOf = (input: HTMLInputElement) => {
  const files = Array.from(input.files ?? []);
  input.value = '';
  return files;
};

export function useComposerMedia(
  roomId: string,
  options: { readOnly: boolean; send: MediaSender },
): ComposerMedia {
  const mediaInput = useRef<HTMLInputElement>(null);
  const fileInput = useRef<HTMLInputElement>(null);
  const [sending, setSending] = useState(false);
  const { readOnly, send } = options;

  // what waits in the tray belongs to the room shown: a room change or closing drops it
  useEffect(() => () => clearPendingMedia(roomId, { release: true }), [roomId]);

  const sendTray = async () => {
    const attachments = pendingMediaOf(roomId);
    if (readOnly || !attachments.length) return false;
    clearPendingMedia(roomId, { release: false });
    setSending(true);
    try {
      return await sendPendingMedia(roomId, attachments, send);
    } catch (error) {
      log.warn('media not sent', String(error));
      toast.error(error instanceof Error && error.message ? error.message : String(error));
      return false;
    } finally {
      setSending(false);
    }
  };

  return {
    tray: <MediaTray roomId={roomId} sending={sending} onSend={() => void sendTray()} />,
    inputs: (
      <>
        <input
          ref={mediaInput}
          type="file"
          multiple
          accept={MEDIA_ACCEPT}
          hidden
          data-testid="media-input"
          onChange={(event) => void takeInFiles(roomId, filesOf(event.currentTarget))}
        />
        <input
          ref={fileInput}
          type="file"
          hidden
          data-testid="attachment-input"
          onChange={(event) => {
            const [file] = filesOf(event.currentTarget);
            if (file && !readOnly) sendFileAttachment(roomId, file, send);
          }}
        />
      </>
    ),
    pickMedia: () => void pickMedia(roomId, () => mediaInput.current?.click()),
    pickAttachment: () => fileInput.current?.click(),
    onPaste: (event) => {
      if (readOnly) return;
      if (pasteIntoTray(roomId, event.clipboardData)) event.preventDefault();
    },
    sendTray,
  };
}
