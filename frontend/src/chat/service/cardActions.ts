// The service actions on handover cards: the pending action cancels or accepts the handover, the
// server-given actions run on the server and patch the card, then the room is shown afresh.
import { toast } from 'sonner';
import { errorMessageOf } from '../sending/sendErrors';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { knownRoom } from '../stores/roomListStore';
import { refreshRoom } from '../roomList/roomUpdates';
import type { ChatMessage } from '../chatTypes';
import { isRecord, processCardOf } from '../messageContent';
import { roomOpener } from '../sending/roomOpener';
import { acceptHandover, cancelHandover } from './serviceActions';
import { pendingActionKind } from './serviceRules';
import { currentMe } from './serviceScope';
import { loadTransferReminders, teamRoomServiceNumber } from './transferStore';

const log = createLogger('ChatService');

export const PENDING_ACTION = 'TRANSFER_PROCESS_PENDING_ACTION';
export const EXECUTE_ACTION = 'EXECUTE_PROCESS_ACTION';

export interface CardAction {
  code?: string;
  data?: unknown;
}

const dataOf = (action: CardAction): Record<string, unknown> => {
  if (isRecord(action.data)) return action.data;
  if (typeof action.data !== 'string') return {};
  try {
    const parsed: unknown = JSON.parse(action.data);
    return isRecord(parsed) ? parsed : {};
  } catch {
    log.warn('unreadable card action data dropped');
    return {};
  }
};

/** The customer room a handover card is about (its content names it), else the card's room. */
function serviceRoomOf(message: ChatMessage): string {
  const card = processCardOf(message.structuredContent ?? message.text)?.card;
  return typeof card?.roomId === 'string' && card.roomId ? card.roomId : message.roomId;
}

/** Runs a service card action; false when the action is not one of the service flow's. */
export async function runServiceCardAction(
  message: ChatMessage,
  action: CardAction,
): Promise<boolean> {
  if (action.code === PENDING_ACTION) {
    const roomId = serviceRoomOf(message);
    const cancel = pendingActionKind(dataOf(action), currentMe()) === 'cancel';
    try {
      await (cancel ? cancelHandover(roomId) : acceptHandover(roomId));
      toast.success(
        translate(cancel ? 'chat:service.handoverCancelled' : 'chat:service.handoverAccepted'),
      );
    } catch (error) {
      const fallback = cancel
        ? 'chat:service.handoverCancelFailed'
        : 'chat:service.handoverAcceptFailed';
      toast.error(errorMessageOf(error, translate(fallback)));
    }
    return true;
  }
  if (action.code !== EXECUTE_ACTION) return false;
  const data = dataOf(action);
  try {
    await chatRepository().executeProcessCardAction({
      roomId: message.roomId,
      messageId: message.id,
      postbackData: data.postbackData,
    });
    // the room and the handovers waiting show the outcome
    const room = knownRoom(message.roomId);
    const serviceNumberId = room ? teamRoomServiceNumber(room) : null;
    await Promise.all([
      refreshRoom(message.roomId, { silent: true }),
      serviceNumberId ? loadTransferReminders(serviceNumberId, 'notice') : undefined,
    ]);
    const target =
      (typeof data.targetRoomId === 'string' && data.targetRoomId) || serviceRoomOf(message);
    if (target !== message.roomId) await roomOpener()?.(target);
  } catch (error) {
    // a failed card action changes nothing and shows nothing
    log.warn('process card action failed', { id: message.id, error: String(error) });
  }
  return true;
}
