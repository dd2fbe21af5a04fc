// The message rows of the list: each message drawn by its kind's bubble, a failed send offered
// again under the same id. The one place the list's rows come from.
import { createLogger } from '@/lib/logger';
import { keptPerObject } from '@/lib/keptPerObject';
import { openCardPexo } from '@/pexo/chat/openPexo';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { resendMessage } from '../composer';
import { deleteFailedMessage } from '../actions/basicActions';
import {
  handlesCardAction,
  serviceFlowCodeOf,
  runCardAction,
  type CardActionDeps,
} from '../actions/cardActions';
import { confirmDelete } from '../actions/ConfirmDeleteDialog';
import { MessageItem } from '../messages';
import type { TemplateAction } from '../messages/bubbles/TemplateBubble';
import type { Viewer } from '../messages/displayModel';
import { roomOpener } from '../sending/roomOpener';
import { runServiceCardAction } from '../service/cardActions';
import type { MessageRowItem } from './MessageList';

const log = createLogger('MessageRow');

const cardDeps = (): CardActionDeps => {
  const open = roomOpener();
  return open ? { openRoom: open } : {};
};

const deleteFailed = (message: ChatMessage) => {
  void deleteFailedMessage(message, confirmDelete);
};

const resend = (message: ChatMessage) => {
  resendMessage(message).catch((error: unknown) =>
    log.warn('resend failed', { id: message.id, error: String(error) }),
  );
};

// one handler per room, so that a row handed another message gets the same functions
const templateActionOf = keptPerObject(
  (room: ChatRoom) => (action: TemplateAction, message: ChatMessage) => {
    const serviceCode = serviceFlowCodeOf(action);
    if (serviceCode) {
      void runServiceCardAction(message, { code: serviceCode, data: action.data });
      return true;
    }
    const deps: CardActionDeps = {
      ...cardDeps(),
      openMiniApp: (app) => openCardPexo(room, message, app),
    };
    if (!handlesCardAction(action, deps)) return false;
    void runCardAction(action, message, deps);
    return true;
  },
);

export function renderMessageRow(
  item: MessageRowItem,
  room: ChatRoom,
  viewer: Viewer,
  highlighted: boolean,
) {
  return (
    <MessageItem
      message={item.message}
      room={room}
      viewer={viewer}
      previous={item.previous}
      next={item.next}
      highlighted={highlighted}
      onDelete={deleteFailed}
      onTemplateAction={templateActionOf(room)}
      onResend={resend}
    />
  );
}
