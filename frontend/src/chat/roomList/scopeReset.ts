// A new scope for the chat (tenant or service number changed) and the reset at logout: every
// load under way is dropped and the stores start over, the windows kept when asked.
import { createLogger } from '@/lib/logger';
import { dropRealtime } from '../incoming/realtimeSync';
import { initialRoomListState, useRoomListStore } from '../stores/roomListStore';
import { resetRoomMessages } from '../stores/roomMessagesStore';
import { openRoomIdsOf, resetWindows } from '../stores/windowStore';
import { dropLineGroupRuns } from './lineGroupRooms';
import { listGeneration, nextListGeneration } from './listGeneration';
import { dropPaging } from './roomPaging';
import { forgetPrefetched } from './roomPrefetch';
import {
  dropRoomLoads,
  loadRooms,
  refreshFromServer,
  refreshProcessingFromServer,
} from './roomLoading';
import { stopRoomSnapshotListener } from './roomSnapshotListener';
import { dropRoomRefreshes } from './roomUpdates';

const log = createLogger('ChatStore');

export function setTenantSwitchReinitializeSuppressed(flag: boolean): void {
  useRoomListStore.setState({ tenantSwitchReinitializeSuppressed: flag });
}

/** Every list read under way is forgotten and its answer dropped. */
function dropRuns(): number {
  dropLineGroupRuns();
  dropRoomLoads();
  dropPaging();
  dropRoomRefreshes();
  return nextListGeneration();
}

/**
 * The lists, windows and messages start over for another scope; the open windows' rooms stay
 * when asked. A tenant switch under way keeps its suppression of the screen's own reload.
 */
function dropScope(keep: boolean): number {
  const generation = dropRuns();
  const state = useRoomListStore.getState();
  const keptIds = keep ? openRoomIdsOf() : [];
  const kept = state.rooms.filter((room) => keptIds.includes(room.id));
  useRoomListStore.setState({
    ...initialRoomListState(),
    rooms: kept,
    tenantSwitchReinitializeSuppressed: state.tenantSwitchReinitializeSuppressed,
    roomSnapshotsById: Object.fromEntries(kept.map((room) => [room.id, room])),
  });
  resetWindows({ keep });
  resetRoomMessages({ keep });
  dropRealtime();
  return generation;
}

/** The previous tenant's lists, windows and messages are gone; nothing is loaded yet. */
export function dropChatScope(): void {
  dropScope(false);
}

export async function reinitializeForScopeChange(
  options: { preserveOpenWindows?: boolean; source?: string; scopeSignature?: string } = {},
): Promise<void> {
  const generation = dropScope(Boolean(options.preserveOpenWindows));
  log.info('scope reinitialised', { source: options.source, signature: options.scopeSignature });
  await loadRooms({ silent: true, source: options.source }).catch(() => undefined);
  await refreshProcessingFromServer({ scope: 'all', source: options.source }).catch(
    () => undefined,
  );
  if (generation !== listGeneration()) return;
  void refreshFromServer({ resetPagination: true, source: options.source }).catch(() => undefined);
}

/** Back to the initial state; every flight, generation, timer and cache is dropped (logout). */
export function resetChatStores(): void {
  dropRuns();
  forgetPrefetched();
  dropRealtime();
  stopRoomSnapshotListener();
  useRoomListStore.setState(initialRoomListState());
  resetWindows();
  resetRoomMessages();
}
