// Builds the task facade over the session's database, the server client and the chat facade,
// and registers it as the `tasks` namespace of the data client.
import { registerDataClientNamespace } from '@/api/dataClient';
import { chatRepository } from '@/chat/chatRepository';
import { getDbClient } from '@/db/dbLayer';
import { currentTenantId } from '@/chat/chatScope';
import { memberOperations } from '@/tenant/memberOperations';
import { businessServer } from './taskServer';
import { TaskRepository, type TaskChatPort } from './taskRepository';
import { sessionTaskScope } from './taskScope';
import { TaskStatements } from './taskStatements';

const text = (value: unknown) => (typeof value === 'string' && value ? value : undefined);

export const chatTaskPort: TaskChatPort = {
  listRoomMessages: (roomId) => chatRepository().listRoomMessages(roomId),
  sendMessage: (input) => chatRepository().sendMessage(input),
  readRoom: (roomId) => chatRepository().remote.readMessage(roomId),
  async roomItem(roomId) {
    const room = (await chatRepository().remote.roomItem(roomId)) as Record<string, unknown> | null;
    if (!room) return null;
    return {
      businessId: text(room.businessId),
      name: text(room.name),
      avatar: text(room.avatarId),
    };
  },
};

let shared: TaskRepository | null = null;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    tasks: TaskRepository;
  }
}

export function taskRepository(): TaskRepository {
  shared ??= new TaskRepository({
    statements: new TaskStatements(() => getDbClient(), currentTenantId),
    business: businessServer,
    members: memberOperations,
    chat: chatTaskPort,
    scope: sessionTaskScope,
  });
  return shared;
}

export function resetTaskRepositoryForTests(): void {
  shared = null;
}

export function registerTaskNamespace(): void {
  registerDataClientNamespace('tasks', () => taskRepository());
}
