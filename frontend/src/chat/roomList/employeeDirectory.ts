// The names of employees and members by id, read from the local tables into the room lists.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { useRoomListStore } from '../stores/roomListStore';
import { tracked } from './chatBackground';

const log = createLogger('ChatStore');

let directoryRun: Promise<void> | null = null;

/** Reloads the name directory from the local tables (once at a time). */
export function refreshEmployeeDirectory(): Promise<void> {
  if (directoryRun) return directoryRun;
  directoryRun = tracked(
    chatRepository()
      .nameDirectory()
      .then((employeeNames) => useRoomListStore.setState({ employeeNames }))
      .catch((error: unknown) =>
        log.warn('name directory failed', {
          error: error instanceof Error && error.message ? error.message : '',
        }),
      )
      .finally(() => {
        directoryRun = null;
      }),
  );
  return directoryRun;
}
