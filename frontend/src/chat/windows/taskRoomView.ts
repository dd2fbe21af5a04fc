// What a task room's window shows beyond its conversation, as the tasks screen gives it.
import type { ReactNode } from 'react';
import type { RoomSendHandler } from '../composer/sendToRoom';

export interface TaskRoomView {
  /** The task's summary above the messages. */
  summary: ReactNode;
  /** A remote change of the task, in words, above the messages. */
  remoteNotice: string | null;
  /** The task is archived or gone: the conversation is read-only. */
  closed: boolean;
  /** The task was completed elsewhere: pasted media is not taken. */
  pasteMediaDisabled: boolean;
  placeholder?: string;
  /** The task's own send: the message also becomes the task's preview. */
  sendHandler: RoomSendHandler;
}
