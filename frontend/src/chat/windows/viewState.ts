// The messages view's state, and the tasks route's task rooms, kept by the page between visits
// of the routes.
import type { LayoutMode } from './windowRules';

export interface MessagesViewState {
  openRoomIds: string[];
  activeRoomId: string | null;
  layoutMode: LayoutMode;
}

let kept: MessagesViewState | null = null;
// the task rooms the tasks route had open when it was left
let keptTaskRooms: string[] = [];

export function keepMessagesViewState(state: MessagesViewState): void {
  kept = { ...state, openRoomIds: [...state.openRoomIds] };
}

/** The state the route left; handed back once. */
export function takeMessagesViewState(): MessagesViewState | null {
  const state = kept;
  kept = null;
  return state;
}

export function keepTaskRoomIds(ids: readonly string[]): void {
  keptTaskRooms = [...ids];
}

/** The task rooms the tasks route left open; handed back once. */
export function takeTaskRoomIds(): string[] {
  const ids = keptTaskRooms;
  keptTaskRooms = [];
  return ids;
}

export function clearMessagesViewState(): void {
  kept = null;
  keptTaskRooms = [];
}
