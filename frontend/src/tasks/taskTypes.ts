// The task records the task facade answers and the store holds.

export type TaskStatus = 'in_progress' | 'completed' | 'Delete';
export type TaskRole = 'owner' | 'member';

export interface TaskMember {
  id: string;
  name: string;
  avatar?: string;
  /** Absent while the member is live; "Delete" once removed. */
  status?: 'Delete';
  role: TaskRole;
}

export interface TaskMessage {
  id: string;
  /** The raw content. */
  content: string;
  /** The text of a text message. */
  text: string;
  createdAt: string;
  time: string;
  senderId?: string;
  senderName?: string;
  senderAvatar?: string;
  isSelf: boolean;
  type: string;
  attachment?: Record<string, unknown>;
}

export interface TaskRecord {
  id: string;
  taskNumber: number;
  taskName: string;
  description: string;
  status: TaskStatus;
  dueDate?: number;
  businessId: string;
  customerId?: string;
  customerRoomId?: string;
  relatedChatRoomId?: string;
  taskRoomId: string;
  isPinned: boolean;
  isUrgent: boolean;
  createdAt: number;
  lastUpdateTime: number;
  completedAt?: number;
  lastMessage?: string;
  lastMessageRaw?: string;
  unreadCount: number;
  customerName?: string;
  customerAvatar?: string;
  ownerId?: string;
  ownerName?: string;
  ownerAvatar?: string;
  messages: TaskMessage[];
  members: TaskMember[];
}

/** Assistant (robot) members carry this prefix before the assistant id. */
export const ASSISTANT_PREFIX = 'asst-';
export const isAssistantId = (id: string) => id.startsWith(ASSISTANT_PREFIX);
export const assistantIdOf = (id: string) =>
  isAssistantId(id) ? id.slice(ASSISTANT_PREFIX.length) : id;

export const taskRoomIdOf = (id: string) => `task-room-${id}`;

/** The statuses stored for tasks read as in progress unless they say otherwise. */
export function taskStatusOf(value: unknown): TaskStatus {
  return value === 'completed' || value === 'Delete' ? value : 'in_progress';
}
