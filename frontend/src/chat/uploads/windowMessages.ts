// What a chat window lists: the room's messages and its upload tasks shown as messages, without
// hidden messages (flag -2) and, in service rooms, without the session events, ordered by time.
import { HANDOVER_EVENT_NAMES } from '@/realtime/pushCatalogue';
import { useMemo, useSyncExternalStore } from 'react';
import { isServiceRoom, type ChatMessage, type ChatRoom } from '../chatTypes';
import {
  DEFAULT_FILE_TYPE,
  UPLOAD_MESSAGE_PREFIX,
  getUploadTasksSnapshot,
  subscribeUploadTasks,
  type UploadTask,
} from './uploadTasks';

const DEFAULT_NAME = '附件';

const SERVICE_EVENTS: ReadonlySet<string> = new Set([
  'AgentActive',
  'DistributeActive',
  ...HANDOVER_EVENT_NAMES,
]);

/** The percent a task's bubble shows: 0 while queued, 100 once failed or cancelled. */
export function uploadPercentOf(task: UploadTask): number {
  if (task.status === 'queued') return 0;
  if (task.status === 'failed' || task.status === 'cancelled') return 100;
  return task.progress.percent;
}

export function uploadMessageOf(task: UploadTask): ChatMessage {
  const status =
    task.status === 'failed' ? 'failed' : task.status === 'cancelled' ? 'cancelled' : 'sending';
  const message: ChatMessage = {
    id: `${UPLOAD_MESSAGE_PREFIX}${task.key}`,
    roomId: task.roomId,
    sender: 'me',
    type: task.kind,
    text: '',
    createdAt: task.updatedAt,
    status,
    attachment: { fileSize: task.fileSizeBytes },
  };
  const attachment = message.attachment!;
  if (task.kind === 'file') {
    attachment.fileName = task.fileName || DEFAULT_NAME;
    attachment.mimeType = task.mimeType || DEFAULT_FILE_TYPE;
    return message;
  }
  if (task.previewUrl) attachment.localPreviewUrl = task.previewUrl;
  if (task.width && task.height) {
    attachment.width = task.width;
    attachment.height = task.height;
  }
  if (task.kind === 'video') {
    attachment.fileName = task.fileName;
    attachment.mimeType = task.mimeType;
    if (task.posterUrl) attachment.thumbnailUrl = task.posterUrl;
  }
  return message;
}

/** Whether a sending task's message is already in the list (it then takes the task's place). */
function arrived(task: UploadTask, messages: readonly ChatMessage[]): boolean {
  return messages.some((message) => {
    if (message.id === task.key) return true;
    const attachment = message.attachment;
    if (!attachment) return false;
    if (task.kind === 'file')
      return (
        message.type === 'file' &&
        attachment.fileName === task.fileName &&
        attachment.fileSize === task.fileSizeBytes
      );
    return (
      message.type === task.kind &&
      Boolean(task.previewUrl) &&
      attachment.localPreviewUrl === task.previewUrl
    );
  });
}

function shownTask(task: UploadTask, messages: readonly ChatMessage[]): boolean {
  if (task.status === 'uploaded') return false;
  if (task.status === 'sending') return !arrived(task, messages);
  return true;
}

const hiddenFlag = (flag: unknown) => flag === -2 || flag === '-2';

function listed(message: ChatMessage, room: Pick<ChatRoom, 'roomType'>): boolean {
  if (hiddenFlag(message.flag)) return false;
  if (isServiceRoom(room) && message.event && SERVICE_EVENTS.has(message.event.eventName))
    return false;
  return true;
}

export function windowMessagesOf(
  room: Pick<ChatRoom, 'id' | 'roomType'>,
  messages: readonly ChatMessage[],
  tasks: readonly UploadTask[],
): ChatMessage[] {
  const pseudo = tasks
    .filter((task) => task.roomId === room.id && shownTask(task, messages))
    .map(uploadMessageOf);
  const kept = messages.filter((message) => listed(message, room));
  if (!pseudo.length && kept.length === messages.length) return messages as ChatMessage[];
  return [...kept, ...pseudo].sort((a, b) => a.createdAt - b.createdAt);
}

/** The window's list, following the room's messages and the page's upload tasks. */
export function useWindowMessages(
  room: ChatRoom | undefined,
  messages: readonly ChatMessage[],
): readonly ChatMessage[] {
  const snapshot = useSyncExternalStore(subscribeUploadTasks, getUploadTasksSnapshot);
  // the list follows the room's id and type alone: a refreshed room (its read state, its
  // service check) leaves the same list, and the window's rows are not laid out again
  const id = room?.id;
  const roomType = room?.roomType;
  return useMemo(
    () =>
      id !== undefined && roomType !== undefined
        ? windowMessagesOf({ id, roomType }, messages, snapshot.tasks)
        : messages,
    [id, roomType, messages, snapshot],
  );
}
