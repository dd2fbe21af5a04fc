// The composer's side of a screenshot: what the capture flow needs of a chat window's composer,
// and the screenshot shortcut's route to the composer of the active room's chat window.
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import {
  runComposerScreenshotCapture,
  type ComposerCaptureOptions,
  type ComposerScreenshotResult,
  type ScreenshotAttachment,
  type ScreenshotComposer,
} from '@/shell';
import { setChatWindowScreenshotRoute } from '@/host/screenshotRoute';
import { useWindowStore } from '../stores/windowStore';
import {
  addPendingMedia,
  clearPendingMedia,
  pendingAttachmentId,
  pendingMediaOf,
  removePendingMedia,
  type PendingAttachment,
} from '../uploads/pendingMedia';
import { sendPendingMedia, type MediaSender } from '../uploads/sendMedia';
import { composerStateOf } from './composerStore';
import { sendToRoom, type RoomSendHandler } from './sendToRoom';

const log = createLogger('ComposerScreenshot');

export interface ComposerScreenshotTarget {
  roomId: string;
  readOnly: boolean;
  send: MediaSender;
  sendHandler?: RoomSendHandler;
}

const newPending = (attachment: ScreenshotAttachment): PendingAttachment => ({
  id: pendingAttachmentId(),
  name: attachment.file.name,
  url: URL.createObjectURL(attachment.file),
  type: attachment.type,
  source: attachment.source,
  file: attachment.file,
});

/** The composer as the screenshot flow sees it. */
export function screenshotComposerOf(target: ComposerScreenshotTarget): ScreenshotComposer {
  const { roomId, readOnly, send, sendHandler } = target;
  // the tray's attachments, by the views handed to the flow
  const held = new WeakMap<ScreenshotAttachment, PendingAttachment>();
  return {
    isReadOnly: readOnly,
    // the composer offers no choice: the window stays while capturing
    hideWindowWhileCapturing: false,
    getDraftText: () => composerStateOf(roomId).text,
    async sendText() {
      const outcome = await sendToRoom(roomId, { readOnly, sendHandler });
      if (outcome !== 'sent') throw new Error(translate('chat:screenshot.errors.sendFailed'));
    },
    getPendingAttachments: () =>
      pendingMediaOf(roomId).flatMap((attachment) => {
        if (!attachment.file) return [];
        const view: ScreenshotAttachment = {
          file: attachment.file,
          type: attachment.type,
          source: attachment.source,
          width: 0,
          height: 0,
        };
        held.set(view, attachment);
        return [view];
      }),
    async sendAttachments(attachments) {
      const fromTray = new Set<string>();
      const list = attachments.map((attachment) => {
        const kept = held.get(attachment);
        if (kept) fromTray.add(kept.id);
        return kept ?? newPending(attachment);
      });
      clearPendingMedia(roomId, { release: false });
      const sent = await sendPendingMedia(roomId, list, send);
      if (!sent) {
        // nothing went: the tray gets back what it held (an upload the queue refused is back
        // already), and the flow adds the screenshot itself
        const now = pendingMediaOf(roomId);
        for (const item of now) if (!fromTray.has(item.id)) removePendingMedia(roomId, item.id);
        const back = new Set(now.map((item) => item.id));
        addPendingMedia(
          roomId,
          list.filter((item) => fromTray.has(item.id) && !back.has(item.id)),
        );
      }
      return sent;
    },
    addPendingAttachment(attachment) {
      addPendingMedia(roomId, [newPending(attachment)]);
    },
  };
}

// The composers of the chat windows shown, by room.
const mounted = new Map<string, ComposerScreenshotTarget>();

/** Registers a shown composer for the shortcut; answers the function that removes it. */
export function registerScreenshotComposer(target: ComposerScreenshotTarget): () => void {
  mounted.set(target.roomId, target);
  return () => {
    if (mounted.get(target.roomId) === target) mounted.delete(target.roomId);
  };
}

// The composer of each room while its capture runs: a second press or shortcut is ignored.
const capturing = new Map<string, ScreenshotComposer>();

/**
 * Captures into the room's composer: the screenshot button (no options), or the shortcut (a
 * read-only composer only copies the image).
 */
export async function captureIntoComposer(
  target: ComposerScreenshotTarget,
  options: ComposerCaptureOptions = {},
): Promise<ComposerScreenshotResult> {
  if (capturing.has(target.roomId)) return { status: 'ignored' };
  const composer = screenshotComposerOf(target);
  capturing.set(target.roomId, composer);
  try {
    const result = await runComposerScreenshotCapture(composer, options);
    if (result.status === 'failed') log.warn('chat window screenshot failed', result.error);
    return result;
  } finally {
    capturing.delete(target.roomId);
  }
}

/** The shortcut while the messages view shows its active room in a chat window; true when taken. */
export function routeScreenshotShortcut(): boolean {
  if (typeof location !== 'undefined' && !location.hash.startsWith('#/messages')) return false;
  const roomId = useWindowStore.getState().activeRoomId;
  const target = roomId ? mounted.get(roomId) : undefined;
  if (!target) return false;
  void captureIntoComposer(target, { clipboardOnly: target.readOnly, allowSend: !target.readOnly });
  return true;
}

export function installScreenshotRoute(): void {
  setChatWindowScreenshotRoute(routeScreenshotShortcut);
}
