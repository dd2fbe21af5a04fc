// The composer's state of each chat window's room: the text and caret, the chosen mentions, the
// reply target, and whether the user typed since the room was entered (a later draft then waits).
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { createRunningWork } from '@/lib/runningWork';
import { clearRoomDraft, setRoomDraft } from '../roomList/roomUpdates';
import { knownRoom } from '../stores/roomListStore';
import type { ChatMessage, Mention } from '../chatTypes';
import { mentionsStillIn } from './mentions';

const log = createLogger('Composer');

/** The composer's draft saves and sends under way. */
const work = createRunningWork();
export const trackComposerWork = work.track;

/** Resolves once no draft save or send of the composer is running. */
export const whenComposerIdle = work.whenIdle;

export interface ComposerRoomState {
  text: string;
  caret: number;
  mentions: Mention[];
  replyTo: ChatMessage | null;
  typed: boolean;
}

interface ComposerStoreState {
  byRoom: Record<string, ComposerRoomState>;
}

const EMPTY: ComposerRoomState = { text: '', caret: 0, mentions: [], replyTo: null, typed: false };

export const useComposerStore = create<ComposerStoreState>(() => ({ byRoom: {} }));

export const composerStateOf = (roomId: string): ComposerRoomState =>
  useComposerStore.getState().byRoom[roomId] ?? EMPTY;

function patchRoom(roomId: string, patch: Partial<ComposerRoomState>): void {
  const byRoom = useComposerStore.getState().byRoom;
  useComposerStore.setState({
    byRoom: { ...byRoom, [roomId]: { ...(byRoom[roomId] ?? EMPTY), ...patch } },
  });
}

/** Entering a room: its draft (or nothing) in a fresh composer. */
export function enterComposerRoom(roomId: string, draftText: string | undefined): void {
  const text = draftText ?? '';
  patchRoom(roomId, { ...EMPTY, text, caret: text.length });
}

/** A draft that arrives later replaces the text until the user types. */
export function offerLaterDraft(roomId: string, draftText: string | undefined): void {
  const state = composerStateOf(roomId);
  if (state.typed || draftText === undefined || draftText === state.text) return;
  patchRoom(roomId, { text: draftText, caret: draftText.length });
}

function saveDraft(roomId: string, text: string): void {
  const run = text.trim() ? setRoomDraft(roomId, text) : clearRoomDraft(roomId);
  void trackComposerWork(
    run.catch((error: unknown) => log.warn('draft not saved', { roomId, error: String(error) })),
  );
}

/** The user changed the text: caret kept, lost mentions dropped, the draft saved unless read-only. */
export function changeComposerText(
  roomId: string,
  text: string,
  caret: number,
  options: { readOnly?: boolean } = {},
): void {
  const mentions = mentionsStillIn(text, composerStateOf(roomId).mentions);
  patchRoom(roomId, { text, caret, mentions, typed: true });
  if (!options.readOnly) saveDraft(roomId, text);
}

/** The caret moved without a change of the text. */
export function changeCaret(roomId: string, caret: number): void {
  patchRoom(roomId, { caret });
}

export function addComposerMention(roomId: string, mention: Mention): void {
  const mentions = composerStateOf(roomId).mentions;
  if (mentions.some((entry) => entry.tokenText === mention.tokenText)) return;
  patchRoom(roomId, { mentions: [...mentions, mention] });
}

export function setReplyTarget(roomId: string, message: ChatMessage | null): void {
  patchRoom(roomId, { replyTo: message });
}

/**
 * Cleared at once when a send starts, and the draft with it: the text now lives in the message
 * (a failed one keeps it in its bubble), so the row shows the send, and entering the room again
 * does not bring the text back to be sent twice.
 */
export function takeComposerInput(roomId: string): void {
  patchRoom(roomId, { text: '', caret: 0, mentions: [] });
  const room = knownRoom(roomId);
  if (room?.hasDraft || room?.draftText !== undefined) saveDraft(roomId, '');
}

/**
 * A send that did not go out gives its text and mentions back, ahead of anything typed since,
 * and the draft is the composer's text again.
 */
export function putBackComposerInput(roomId: string, text: string, mentions: Mention[]): void {
  const state = composerStateOf(roomId);
  const next = state.text ? `${text}\n${state.text}` : text;
  const kept = [...mentions, ...state.mentions.filter((m) => !mentions.includes(m))];
  patchRoom(roomId, { text: next, caret: next.length, mentions: kept });
  saveDraft(roomId, next);
}

export function resetComposerStore(): void {
  useComposerStore.setState({ byRoom: {} });
}
