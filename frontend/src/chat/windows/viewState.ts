// The messages view's state kept by the page between visits of the route.
import type { LayoutMode } from './windowRules';

export interface MessagesViewState {
  openRoomIds: string[];
  activeRoomId: string | null;
  layoutMode: LayoutMode;
}

let kept: MessagesViewState | null = null;

export function keepMessagesViewState(state: MessagesViewState): void {
  kept = { ...state, openRoomIds: [...state.openRoomIds] };
}

/** The state the route left; handed back once. */
export function takeMessagesViewState(): MessagesViewState | null {
  const state = kept;
  kept = null;
  return state;
}

export function clearMessagesViewState(): void {
  kept = null;
}
