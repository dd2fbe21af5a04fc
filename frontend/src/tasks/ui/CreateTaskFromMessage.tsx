// The message menu's "create task": the form pre-filled from the message (media messages by
// their placeholder text) and tied to the room's customer.
import { previewOf } from '../taskMessageMapping';
import { taskPrefillFromMessage } from '../boardRules';
import type { TaskRecord } from '../taskTypes';
import { TaskForm } from './TaskForm';

export function CreateTaskFromMessage({
  message,
  room,
  onClose,
  onCreated,
}: {
  message: { text: string; type: string; attachment?: Record<string, unknown> };
  room: { id: string; customerId?: string; name?: string };
  onClose(): void;
  onCreated?(task: TaskRecord | null): void;
}) {
  const text = previewOf(message.type, message.text, message.attachment);
  return (
    <TaskForm
      open
      initial={taskPrefillFromMessage({ text }, room, Date.now())}
      onClose={onClose}
      onSaved={onCreated}
    />
  );
}
