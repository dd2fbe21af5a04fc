// Sharing a mini-app's text or card into chat rooms: straight into a named or the current room,
// or through a picker the user confirms. One picker is open at a time.
import { create } from 'zustand';
import type { ChatRoom } from '@/chat/chatTypes';
import { failure, invalidParams, ok, type PexoResult } from '../pexoResult';
import { recordFrom, templateInput, type Converted } from './messageConversion';
import type { PexoRoomAccess } from './roomAccess';

export const PICKER_CONTENT_REQUIRED = 'shareTargetPicker requires text or template content';
const PICKER_FAILED = 'shareTargetPicker failed';
const PICKER_MODES: ReadonlySet<string> = new Set(['all', 'text', 'template']);

const isRecord = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);
const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;

/** The message a shared content makes: a card for a record with a title, else text. */
export function sharedMessageOf(content: unknown): Converted | null {
  let record: Record<string, unknown> | null = null;
  if (typeof content === 'string') {
    record = recordFrom(content) ?? { text: content };
  } else if (isRecord(content)) {
    record = content;
  }
  if (!record) return null;
  if (nonBlank(record.title)) return templateInput(record);
  const text = nonBlank(record.text) ?? nonBlank(record.content);
  return text ? { type: 'text', text } : null;
}

/** Whether the second argument asks for the picker rather than a given target. */
export function asksForPicker(typeOrOptions: unknown): boolean {
  if (typeof typeOrOptions === 'string')
    return PICKER_MODES.has(typeOrOptions.trim().toLowerCase());
  if (!isRecord(typeOrOptions)) return false;
  const type =
    typeof typeOrOptions.type === 'string' ? typeOrOptions.type.trim().toLowerCase() : '';
  if (type === 'all') return true;
  const targeted = ['roomId', 'target', 'openId'].some((key) => nonBlank(typeOrOptions[key]));
  return (type === 'text' || type === 'template') && !targeted;
}

export interface PickerRequest {
  /** The room whose window shows the picker. */
  roomId: string;
  message: Converted;
  answer(roomIds: string[] | null): void;
}

interface PickerState {
  request: PickerRequest | null;
}

export const useSharePickerStore = create<PickerState>(() => ({ request: null }));

/** Opens the picker; a picker still open is answered as closed. Resolves the chosen room ids. */
export function openSharePicker(roomId: string, message: Converted): Promise<string[] | null> {
  useSharePickerStore.getState().request?.answer(null);
  return new Promise((resolve) => {
    const request: PickerRequest = {
      roomId,
      message,
      answer(roomIds) {
        if (useSharePickerStore.getState().request === request)
          useSharePickerStore.setState({ request: null });
        resolve(roomIds);
      },
    };
    useSharePickerStore.setState({ request });
  });
}

/** Closes the picker of a room's window (the window went away). */
export function cancelSharePicker(roomId: string): void {
  const request = useSharePickerStore.getState().request;
  if (request?.roomId === roomId) request.answer(null);
}

export interface SharePickerDeps {
  room(): ChatRoom | null;
  access: PexoRoomAccess;
  forwardable(room: ChatRoom): boolean;
  reloadRooms(): Promise<void>;
  pick(roomId: string, message: Converted): Promise<string[] | null>;
}

async function sendTo(deps: SharePickerDeps, roomId: string, message: Converted) {
  const sent = await deps.access.send({ ...message, roomId });
  if (!sent || sent.status === 'failed') throw new Error(PICKER_FAILED);
  return sent;
}

const failed = (error: unknown) =>
  failure(
    'Pexo.RequestFailed',
    error instanceof Error && error.message ? error.message : PICKER_FAILED,
  );

function targetOf(
  deps: SharePickerDeps,
  options: Record<string, unknown>,
): { room: ChatRoom; source: string } | null {
  const rooms = deps.access.rooms().filter(deps.forwardable);
  const roomId = nonBlank(options.roomId) ?? nonBlank(options.target);
  if (roomId) {
    const room = rooms.find((entry) => entry.id === roomId);
    return room ? { room, source: 'roomId' } : null;
  }
  const openId = nonBlank(options.openId);
  if (openId) {
    const serviceNumberId = nonBlank(options.serviceNumberId);
    const room = rooms.find(
      (entry) =>
        (entry.customerId === openId || entry.contactId === openId || entry.id === openId) &&
        (!serviceNumberId || entry.serviceNumberId === serviceNumberId),
    );
    return room ? { room, source: 'openId' } : null;
  }
  const current = deps.room();
  return current && deps.forwardable(current) ? { room: current, source: 'current' } : null;
}

/** The chat window's share target picker callback. */
export function createShareTargetPicker(deps: SharePickerDeps) {
  return async (content: unknown, typeOrOptions: unknown): Promise<PexoResult> => {
    const message = sharedMessageOf(content);
    if (!message) return invalidParams(PICKER_CONTENT_REQUIRED);
    if (!asksForPicker(typeOrOptions)) {
      const target = targetOf(deps, isRecord(typeOrOptions) ? typeOrOptions : {});
      if (!target) return failure('Pexo.NotExistUser', undefined, false);
      try {
        const sent = await sendTo(deps, target.room.id, message);
        return ok({
          roomId: target.room.id,
          source: target.source,
          messageType: message.type,
          messageId: sent.id,
        });
      } catch (error) {
        return failed(error);
      }
    }
    const here = deps.room();
    if (!here) return failure('Pexo.NotExistUser', undefined, false);
    void deps.reloadRooms().catch(() => undefined);
    const chosen = await deps.pick(here.id, message);
    if (!chosen || chosen.length === 0) return failure('Pexo.Cancel', undefined, false);
    try {
      const sent = await Promise.all(chosen.map((roomId) => sendTo(deps, roomId, message)));
      return ok({
        roomId: chosen[0],
        roomIds: chosen,
        messageType: message.type,
        messageIds: sent.map((entry) => entry.id),
      });
    } catch (error) {
      return failed(error);
    }
  };
}
