// The AI consult of a service room: a private conversation of the agent with the robot about the
// customer. Its id and messages stay per room in page memory; while its panel is open the
// composer's text goes to it, one send at a time, and a failed send removes its message.
import { isPush } from '@/realtime/pushCatalogue';
import { NOTICE_NAME } from '@/realtime/socketEnvelope';
import { toast } from 'sonner';
import { create } from 'zustand';
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { onServiceAiNotice } from '../delivery/serviceAiNotices';
import { knownRoom } from '../stores/roomListStore';
import { isRecord } from '../messageContent';
import { errorMessageOf } from '../sending/sendErrors';
import { withSuggestion, type AiMessage } from './aiRules';
import { consultMessageOf, consultNoticeMessageOf } from './consultRules';
import { consultRefusal } from './serviceRules';
import { currentMe } from './serviceScope';

const log = createLogger('ChatService');
const ops = operationCatalogue.chatRooms;

interface RoomConsult {
  consultId: string | null;
  messages: AiMessage[];
  open: boolean;
  sending: boolean;
}

interface ConsultState {
  byRoom: Record<string, RoomConsult>;
}

const EMPTY: RoomConsult = { consultId: null, messages: [], open: false, sending: false };

export const useConsultStore = create<ConsultState>(() => ({ byRoom: {} }));

const consultOf = (roomId: string) => useConsultStore.getState().byRoom[roomId] ?? EMPTY;

function patch(roomId: string, next: Partial<RoomConsult>): void {
  useConsultStore.setState((state) => ({
    byRoom: { ...state.byRoom, [roomId]: { ...(state.byRoom[roomId] ?? EMPTY), ...next } },
  }));
}

const text = (key: string) => translate(`chat:serviceWindow.consult.${key}`);

async function consultIdOf(roomId: string): Promise<string> {
  const known = consultOf(roomId).consultId;
  if (known) return known;
  const data = await callOperation<unknown>(
    ops.consultRobotStart,
    { request: { srcRoomId: roomId } },
    { fallbackText: text('startFailed') },
  );
  const id = isRecord(data) && typeof data.id === 'string' && data.id ? data.id : null;
  if (!id) throw new Error(text('startFailed'));
  patch(roomId, { consultId: id });
  return id;
}

/**
 * Opens the consult after its checks and focuses the composer; the suggestion panel closes as it
 * opens (the suggestions watch it).
 */
export async function openConsult(roomId: string): Promise<void> {
  const refusal = consultRefusal(knownRoom(roomId) ?? null, currentMe());
  if (refusal) {
    toast.info(refusal);
    return;
  }
  try {
    const consultId = await consultIdOf(roomId);
    patch(roomId, { open: true });
    document.querySelector<HTMLTextAreaElement>(`[data-room-id="${roomId}"] textarea`)?.focus();
    const data = await callOperation<unknown>(
      ops.consultRobotMessages,
      { request: { consultId } },
      { fallbackText: text('messagesFailed') },
    );
    const me = currentMe();
    const loaded = (Array.isArray(data) ? data : [])
      .map((raw) => consultMessageOf(raw, me.ids))
      .filter((entry): entry is AiMessage => entry !== null);
    let messages: AiMessage[] = [];
    for (const message of [...loaded, ...consultOf(roomId).messages])
      messages = withSuggestion(messages, message);
    patch(roomId, { messages });
  } catch (error) {
    toast.error(errorMessageOf(error, text('startFailed')));
  }
}

export function closeConsult(roomId: string): void {
  patch(roomId, { open: false });
}

export const isConsultOpen = (roomId: string) => consultOf(roomId).open;

/** Sends the composed text to the consult; false while a send is under way. */
export function sendToConsult(roomId: string, content: string): boolean {
  const state = consultOf(roomId);
  if (state.sending) return false;
  const now = Date.now();
  const local: AiMessage = {
    id: `ai-user-${now}`,
    content,
    timestamp: now,
    isAI: false,
    senderName: currentMe().name || text('me'),
  };
  patch(roomId, { sending: true, messages: withSuggestion(state.messages, local) });
  void (async () => {
    try {
      const done = await callOperation<unknown>(
        ops.consultRobotSend,
        { request: { srcRoomId: roomId, type: 'Text', content: { text: content } } },
        { fallbackText: text('sendFailed') },
      );
      if (done === false) throw new Error(text('sendFailed'));
    } catch (error) {
      patch(roomId, {
        messages: consultOf(roomId).messages.filter((message) => message.id !== local.id),
      });
      toast.error(errorMessageOf(error, text('sendFailed')));
    } finally {
      patch(roomId, { sending: false });
    }
  })();
  return true;
}

/** The composer's text goes to the open consult of its room. */
export const consultRedirect = (roomId: string) =>
  isConsultOpen(roomId) ? (content: string) => sendToConsult(roomId, content) : null;

export function watchConsultNotices(): () => void {
  return onServiceAiNotice(({ code, event, content }) => {
    if (!isPush('consultRobotMessage', { name: NOTICE_NAME, code, event })) return;
    const rooms = useConsultStore.getState().byRoom;
    const roomId = Object.keys(rooms).find(
      (id) => rooms[id]!.consultId !== null && rooms[id]!.consultId === content.consultId,
    );
    if (!roomId) {
      log.info('consult reply of another consult dropped');
      return;
    }
    const message = consultNoticeMessageOf(content, Date.now(), currentMe().ids);
    patch(roomId, { messages: withSuggestion(rooms[roomId]!.messages, message) });
  });
}

export function resetConsults(): void {
  useConsultStore.setState({ byRoom: {} });
}
