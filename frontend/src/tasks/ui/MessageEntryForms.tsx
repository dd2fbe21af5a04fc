// The form of the message-menu entry chosen last ("create task" or "create memo"), if one is open.
import { CreateMemoFromMessage } from '@/todos/ui/RoomTodos';
import { closeMessageEntry, useMessageEntry } from '../messageEntries';
import { CreateTaskFromMessage } from './CreateTaskFromMessage';

export function MessageEntryForms() {
  const entry = useMessageEntry((state) => state.entry);
  if (!entry) return null;
  const { message, room } = entry;
  if (entry.kind === 'task') {
    return (
      <CreateTaskFromMessage
        message={{
          text: message.text,
          type: message.type,
          attachment: message.attachment && { ...message.attachment },
        }}
        room={{ id: room.id, customerId: room.customerId, name: room.name }}
        onClose={closeMessageEntry}
        onCreated={closeMessageEntry}
      />
    );
  }
  return (
    <CreateMemoFromMessage
      room={{ roomId: room.id, customerId: room.customerId }}
      messageId={message.id}
      text={message.text}
      onClose={closeMessageEntry}
    />
  );
}
