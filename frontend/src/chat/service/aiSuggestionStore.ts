// The AI suggestions of the service rooms whose session may use them: loaded when a room becomes
// eligible, grown by the "AIAssist" notices of its session (which open the panel expanded), and
// cleared when it stops being eligible.
import { isPush } from '@/realtime/pushCatalogue';
import { NOTICE_NAME } from '@/realtime/socketEnvelope';
import { toast } from 'sonner';
import { create } from 'zustand';
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { onServiceAiNotice } from '../delivery/serviceAiNotices';
import { isConsultOpen, useConsultStore } from './consultStore';
import { errorMessageOf } from '../sending/sendErrors';
import {
  aiListMessageOf,
  aiNoticeMessageOf,
  noticeBelongsTo,
  withSuggestion,
  type AiMessage,
} from './aiRules';

const log = createLogger('ChatService');

export type SuggestionPanel = 'closed' | 'collapsed' | 'expanded';

interface RoomSuggestions {
  sessionId: string;
  items: AiMessage[];
  panel: SuggestionPanel;
}

interface SuggestionState {
  byRoom: Record<string, RoomSuggestions>;
}

export const useAiSuggestionStore = create<SuggestionState>(() => ({ byRoom: {} }));

function patchRoom(roomId: string, patch: Partial<RoomSuggestions>): void {
  const current = useAiSuggestionStore.getState().byRoom[roomId];
  if (!current) return;
  useAiSuggestionStore.setState((state) => ({
    byRoom: { ...state.byRoom, [roomId]: { ...current, ...patch } },
  }));
}

/** The room became eligible for its session: its list loads. */
export async function trackSuggestions(roomId: string, sessionId: string): Promise<void> {
  const known = useAiSuggestionStore.getState().byRoom[roomId];
  if (known?.sessionId === sessionId) return;
  useAiSuggestionStore.setState((state) => ({
    byRoom: { ...state.byRoom, [roomId]: { sessionId, items: [], panel: 'closed' } },
  }));
  try {
    const data = await callOperation<unknown>(
      operationCatalogue.chatRooms.aiAssistMessages,
      { request: { sessionId } },
      { fallbackText: translate('chat:serviceWindow.ai.loadFailed') },
    );
    const listed = (Array.isArray(data) ? data : [])
      .map((raw, index) => aiListMessageOf(raw, index))
      .filter((entry): entry is AiMessage => entry !== null);
    const now = useAiSuggestionStore.getState().byRoom[roomId];
    if (now?.sessionId !== sessionId) return;
    // notices that came while loading stay
    let items: AiMessage[] = [];
    for (const message of [...listed, ...now.items]) items = withSuggestion(items, message);
    patchRoom(roomId, { items });
  } catch (error) {
    toast.error(errorMessageOf(error, translate('chat:serviceWindow.ai.loadFailed')));
  }
}

/** The room is no longer eligible: the panel closes and the list is cleared. */
export function untrackSuggestions(roomId: string): void {
  if (!useAiSuggestionStore.getState().byRoom[roomId]) return;
  useAiSuggestionStore.setState((state) => {
    const byRoom = { ...state.byRoom };
    delete byRoom[roomId];
    return { byRoom };
  });
}

/**
 * Whether the room may use suggestions now (its session is tracked exactly while it is eligible)
 * and whether their panel shows.
 */
export function useRoomSuggestions(roomId: string): { eligible: boolean; shown: boolean } {
  const panel = useAiSuggestionStore((state) => state.byRoom[roomId]?.panel);
  return { eligible: panel !== undefined, shown: panel !== undefined && panel !== 'closed' };
}

export function setSuggestionPanel(roomId: string, panel: SuggestionPanel): void {
  patchRoom(roomId, { panel });
}

/** The window menu's toggle; refused with a notice when the room may not use suggestions. */
export function toggleSuggestionPanel(roomId: string): void {
  const room = useAiSuggestionStore.getState().byRoom[roomId];
  if (!room) {
    toast.info(translate('chat:serviceWindow.ai.notEnabled'));
    return;
  }
  patchRoom(roomId, { panel: room.panel === 'closed' ? 'expanded' : 'closed' });
}

let sequence = 0;

export function watchAiSuggestionNotices(): () => void {
  return onServiceAiNotice(({ code, event, content }) => {
    if (!isPush('aiAssistMessage', { name: NOTICE_NAME, code, event })) return;
    const rooms = useAiSuggestionStore.getState().byRoom;
    const roomId = Object.keys(rooms).find((id) =>
      noticeBelongsTo(content, { id, sessionId: rooms[id]!.sessionId }),
    );
    if (!roomId) {
      log.info('AI suggestion of another session or room dropped', {
        sessionId: content.sessionId,
        roomId: content.roomId,
        tracked: Object.keys(rooms),
      });
      return;
    }
    sequence += 1;
    const message = aiNoticeMessageOf(content, sequence);
    // the panel opens expanded unless the consult is in the way
    patchRoom(roomId, {
      items: withSuggestion(rooms[roomId]!.items, message),
      ...(isConsultOpen(roomId) ? {} : { panel: 'expanded' }),
    });
  });
}

/** A room's suggestion panel closes when its consult opens (the two share the window's side). */
export function watchConsultOpening(): () => void {
  return useConsultStore.subscribe((state, previous) => {
    for (const [roomId, consult] of Object.entries(state.byRoom)) {
      if (consult.open && !previous.byRoom[roomId]?.open) setSuggestionPanel(roomId, 'closed');
    }
  });
}

export function resetAiSuggestions(): void {
  useAiSuggestionStore.setState({ byRoom: {} });
}
