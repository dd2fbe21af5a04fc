// The takeover dialog's state: the send that asked for it, answered true once the room was taken
// over. Only one is open; a newer ask, a changed room or a cancel answers the open one false.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { useWindowStore } from '../stores/windowStore';
import type { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
import { takeoverRoom } from './serviceActions';
import { currentMe } from './serviceScope';

const log = createLogger('ChatService');

export interface TakeoverRequest {
  roomId: string;
  kind: 'robot' | 'agent';
}

interface TakeoverState {
  request: TakeoverRequest | null;
  busy: boolean;
  error: string | null;
}

export const useTakeoverStore = create<TakeoverState>(() => ({
  request: null,
  busy: false,
  error: null,
}));

let answer: ((takenOver: boolean) => void) | null = null;

function close(takenOver: boolean): void {
  const resolve = answer;
  answer = null;
  useTakeoverStore.setState({ request: null, busy: false, error: null });
  resolve?.(takenOver);
}

/** The takeover prompt the send path asks. */
export function promptTakeover(error: TakeoverConfirmationRequiredError): Promise<boolean> {
  if (answer) close(false);
  return new Promise<boolean>((resolve) => {
    answer = resolve;
    useTakeoverStore.setState({
      request: { roomId: error.roomId, kind: error.kind },
      busy: false,
      error: null,
    });
  });
}

/** "確認": takes the room over; the kept input is sent by the asking send. */
export async function confirmTakeover(): Promise<void> {
  const { request, busy } = useTakeoverStore.getState();
  if (!request || busy) return;
  const me = currentMe();
  if (!me.memberId) return close(false);
  useTakeoverStore.setState({ busy: true, error: null });
  try {
    await takeoverRoom(request.roomId, me.memberId, me.name);
    if (useTakeoverStore.getState().request === request) close(true);
  } catch (error) {
    log.warn('takeover failed', { roomId: request.roomId, error: String(error) });
    if (useTakeoverStore.getState().request !== request) return;
    useTakeoverStore.setState({
      busy: false,
      error: error instanceof Error && error.message ? error.message : null,
    });
  }
}

export const cancelTakeover = () => close(false);

/** Drops the kept input when the user moves to another room. */
export function watchRoomChanges(): () => void {
  return useWindowStore.subscribe((state, previous) => {
    const request = useTakeoverStore.getState().request;
    if (
      request &&
      state.activeRoomId !== previous.activeRoomId &&
      state.activeRoomId !== request.roomId
    )
      close(false);
  });
}
