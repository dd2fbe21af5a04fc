// The images and videos a composer holds before sending: at most nine per room, pickers still
// reading files counting against the limit. Page-local URLs are released when an attachment is
// removed or dropped, and handed on (not released) when it is sent.
import { create } from 'zustand';
import { registerSessionPart } from '@/session/accountSession';
import { MAX_PENDING_MEDIA, type MediaKind } from './mediaIntake';

export interface PendingAttachment {
  id: string;
  name: string;
  url: string;
  type: MediaKind;
  source: 'upload' | 'screenshot';
  file?: File;
  posterUrl?: string;
}

interface PendingState {
  byRoom: Record<string, PendingAttachment[]>;
  readingByRoom: Record<string, number>;
}

export const usePendingMediaStore = create<PendingState>(() => ({ byRoom: {}, readingByRoom: {} }));

const EMPTY: PendingAttachment[] = [];
const randomPart = () => Math.random().toString(36).slice(2, 8).padEnd(6, '0');
export const pendingAttachmentId = (now: number = Date.now()) => `${now}-${randomPart()}`;

export const pendingMediaOf = (roomId: string) =>
  usePendingMediaStore.getState().byRoom[roomId] ?? EMPTY;

export function freeMediaSlots(roomId: string): number {
  const state = usePendingMediaStore.getState();
  return MAX_PENDING_MEDIA - pendingMediaOf(roomId).length - (state.readingByRoom[roomId] ?? 0);
}

/** Marks `count` files as being read for the room; answers the function that ends it. */
export function startReading(roomId: string, count: number): () => void {
  const change = (by: number) =>
    usePendingMediaStore.setState((state) => ({
      readingByRoom: {
        ...state.readingByRoom,
        [roomId]: Math.max(0, (state.readingByRoom[roomId] ?? 0) + by),
      },
    }));
  change(count);
  let ended = false;
  return () => {
    if (ended) return;
    ended = true;
    change(-count);
  };
}

const release = (attachment: PendingAttachment) => {
  if (attachment.url.startsWith('blob:')) URL.revokeObjectURL(attachment.url);
};

function write(roomId: string, list: PendingAttachment[]): void {
  usePendingMediaStore.setState((state) => ({ byRoom: { ...state.byRoom, [roomId]: list } }));
}

/** Adds attachments while slots are free; answers those kept. */
export function addPendingMedia(
  roomId: string,
  attachments: readonly PendingAttachment[],
): PendingAttachment[] {
  const kept = attachments.slice(0, Math.max(0, freeMediaSlots(roomId)));
  for (const dropped of attachments.slice(kept.length)) release(dropped);
  if (kept.length) write(roomId, [...pendingMediaOf(roomId), ...kept]);
  return kept;
}

export function setPendingPoster(roomId: string, id: string, posterUrl: string): void {
  const list = pendingMediaOf(roomId);
  if (!list.some((attachment) => attachment.id === id)) return;
  write(
    roomId,
    list.map((attachment) => (attachment.id === id ? { ...attachment, posterUrl } : attachment)),
  );
}

export function removePendingMedia(roomId: string, id: string): void {
  const list = pendingMediaOf(roomId);
  const removed = list.find((attachment) => attachment.id === id);
  if (!removed) return;
  release(removed);
  write(
    roomId,
    list.filter((attachment) => attachment.id !== id),
  );
}

/** Empties the tray: "release" frees the page-local URLs (a clear or a room change, not a send). */
export function clearPendingMedia(roomId: string, options: { release: boolean }): void {
  const list = pendingMediaOf(roomId);
  if (!list.length) return;
  if (options.release) list.forEach(release);
  write(roomId, []);
}

registerSessionPart({
  name: 'pending media',
  ends: ['sign-out'],
  drop: () => {
    for (const roomId of Object.keys(usePendingMediaStore.getState().byRoom))
      clearPendingMedia(roomId, { release: true });
    usePendingMediaStore.setState({ byRoom: {}, readingByRoom: {} });
  },
});
