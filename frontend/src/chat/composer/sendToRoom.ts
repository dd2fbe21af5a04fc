// Sending the composed text of a room: the guard against a second identical send, the input
// cleared at once and given back when it did not go out, the reply target, and the merged-room
// and takeover answers.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import type { SendInput } from '../chatMappers';
import { updateRoom } from '../roomList/roomUpdates';
import { useRoomListStore } from '../stores/roomListStore';
import type { ChatMessage, Mention } from '../chatTypes';
import { roomOpener } from '../sending/roomOpener';
import {
  TakeoverConfirmationRequiredError,
  isRoomMergedError,
  isTakeoverConfirmationError,
  mergeTargetOf,
} from '../sending/sendErrors';
import { sendMessage } from '../sending/sendMessage';
import { sendTagOf } from '../sending/sendTag';
import { askForTakeover } from '../sending/takeoverPrompt';
import {
  composerStateOf,
  putBackComposerInput,
  setReplyTarget,
  takeComposerInput,
  trackComposerWork,
} from './composerStore';
import { mentionsStillIn } from './mentions';
import { composerRedirectOf } from '../sending/composerRedirect';

const log = createLogger('Composer');

/** A window's own send (task rooms); false or null means "not sent". */
export type RoomSendHandler = (input: SendInput) => Promise<ChatMessage | boolean | null>;

export interface SendToRoomOptions {
  /** The text to send; the composer's text when absent. */
  text?: string;
  readOnly?: boolean;
  sendHandler?: RoomSendHandler;
}

export type SendToRoomOutcome =
  'sent' | 'failed' | 'not-sent' | 'in-flight' | 'read-only' | 'merged' | 'takeover';

/** The text input of a composed text and the mentions it still carries. */
export function textInputOf(roomId: string, text: string, chosen: readonly Mention[]): SendInput {
  const trimmed = text.trim();
  const mentions = mentionsStillIn(trimmed, chosen);
  if (mentions.length === 0) return { roomId, type: 'text', text: trimmed };
  return mentions.length === 1
    ? { roomId, type: 'at', text: trimmed, mention: mentions[0], mentions }
    : { roomId, type: 'at', text: trimmed, mentions };
}

const inFlight = new Set<string>();

function guardKey(input: SendInput): string {
  const { roomId, type, text, mention, mentions, tag, replyToId } = input;
  return JSON.stringify({ roomId, type, text, mention, mentions, tag, replyToId });
}

/** Opens the room a merged room was merged into. */
export function openMergeTarget(roomId: string, target?: string): void {
  const known = target ?? useRoomListStore.getState().roomSnapshotsById[roomId]?.mergeTargetRoomId;
  const open = roomOpener();
  if (!known || !open) {
    toast.error(translate('chat:composer.mergeTargetUnavailable'));
    return;
  }
  Promise.resolve(open(known)).catch((error: unknown) =>
    log.warn('merge target did not open', { roomId, target: known, error: String(error) }),
  );
}

function onRoomMerged(roomId: string, error: unknown): void {
  const target =
    mergeTargetOf(error) ??
    useRoomListStore.getState().roomSnapshotsById[roomId]?.mergeTargetRoomId;
  if (target) updateRoom(roomId, { mergeTargetRoomId: target });
  toast.info(translate('chat:composer.roomMerged'));
  openMergeTarget(roomId, target);
}

/** Sends the composed text of the room (Enter, the send button, screenshots, AI panels). */
export const sendToRoom = (
  roomId: string,
  options: SendToRoomOptions = {},
): Promise<SendToRoomOutcome> => trackComposerWork(sendComposed(roomId, options));

async function sendComposed(
  roomId: string,
  options: SendToRoomOptions,
): Promise<SendToRoomOutcome> {
  if (options.readOnly) {
    if (useRoomListStore.getState().roomSnapshotsById[roomId]?.mergeTargetRoomId)
      openMergeTarget(roomId);
    return 'read-only';
  }
  const state = composerStateOf(roomId);
  const raw = options.text ?? state.text;
  if (!raw.trim()) return 'not-sent';
  const redirect = options.text === undefined ? composerRedirectOf(roomId) : null;
  if (redirect) {
    if (!redirect(raw.trim())) return 'in-flight';
    takeComposerInput(roomId);
    return 'sent';
  }
  const chosen = options.text === undefined ? state.mentions : [];
  const input = textInputOf(roomId, raw, chosen);
  if (state.replyTo) input.replyToId = state.replyTo.id;
  const tag = sendTagOf(roomId);
  if (tag) input.tag = tag;
  const key = guardKey(input);
  if (inFlight.has(key)) return 'in-flight';
  inFlight.add(key);
  const fromComposer = options.text === undefined;
  if (fromComposer) takeComposerInput(roomId);
  const putBack = () => {
    if (fromComposer) putBackComposerInput(roomId, raw, state.mentions);
  };
  try {
    const result = await (options.sendHandler ?? sendMessage)(input);
    if (!result) {
      putBack();
      return 'not-sent';
    }
    if (result !== true && result.status === 'failed') return 'failed';
    if (state.replyTo) setReplyTarget(roomId, null);
    return 'sent';
  } catch (error) {
    putBack();
    if (isRoomMergedError(error)) {
      onRoomMerged(roomId, error);
      return 'merged';
    }
    if (isTakeoverConfirmationError(error)) {
      if (error instanceof TakeoverConfirmationRequiredError && (await askForTakeover(error))) {
        inFlight.delete(key);
        return sendComposed(roomId, options);
      }
      return 'takeover';
    }
    throw error;
  } finally {
    inFlight.delete(key);
  }
}
