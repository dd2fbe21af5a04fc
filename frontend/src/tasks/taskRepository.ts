// The task facade (`tasks` namespace of the data client): local reads through the task
// statements, and in real data mode the server first for every write (businesses, task-room
// messages, members). Outside real mode tasks live only in the local database.
import type { ChatMessage } from '@/chat/chatTypes';
import type { SendInput } from '@/chat/chatMappers';
import { createLogger } from '@/lib/logger';
import { taskFromBusiness, type ServerBusiness } from './businessMapping';
import { messageFromRow, previewOf, taskMessageOf } from './taskMessageMapping';
import type { BusinessServer } from './taskServer';
import {
  archiveTaskStatement,
  businessIdStatement,
  completeTaskStatement,
  customerFillStatement,
  defaultMemberStatement,
  markReadStatement,
  messageStatement,
  ownerTransferStatements,
  previewStatement,
  taskRecordStatement,
  togglePinStatement,
  updateTaskStatement,
  type TaskPatch,
  type TaskStatements,
} from './taskStatements';
import { taskRoomIdOf, type TaskMember, type TaskMessage, type TaskRecord } from './taskTypes';
import type { TaskScope } from './taskScope';
import { TaskRoomMembers, type TaskMemberServer } from './taskRoomMembers';

const log = createLogger('Tasks');

export const CURRENT_MEMBER_NAME = '目前成員';
export const MISSING_CHAT_ROOM = 'Business task requires a related chat room';

export interface TaskChatPort {
  listRoomMessages(roomId: string): Promise<ChatMessage[]>;
  sendMessage(input: SendInput): Promise<ChatMessage>;
  readRoom(roomId: string): Promise<void>;
  roomItem(roomId: string): Promise<{ businessId?: string; name?: string; avatar?: string } | null>;
}

export interface TaskRepositoryDeps {
  statements: TaskStatements;
  business: BusinessServer;
  members: TaskMemberServer;
  chat: TaskChatPort;
  scope: TaskScope;
  now?: () => number;
}

export interface CreateTaskInput {
  taskName: string;
  description?: string;
  dueDate?: number;
  customerId?: string;
  customerRoomId?: string;
  relatedChatRoomId?: string;
  customerName?: string;
  customerAvatar?: string;
  isUrgent?: boolean;
}

export interface SendTaskMessageInput {
  taskId: string;
  content?: string;
  text?: string;
  type?: string;
  attachment?: Record<string, unknown>;
  senderId?: string;
  senderName?: string;
  senderAvatar?: string;
}

/** The chosen day at 23:59:00.000 local time; now when no day was chosen. */
export function dueEndTime(dueDate: number | undefined, now: number): number {
  if (dueDate === undefined || !Number.isFinite(dueDate)) return now;
  const day = new Date(dueDate);
  day.setHours(23, 59, 0, 0);
  return day.getTime();
}

export class TaskRepository {
  private readonly now: () => number;
  /** Rooms whose customer name is being looked up: each room once at a time. */
  private readonly lookups = new Set<string>();

  private readonly roomMembers: TaskRoomMembers;

  constructor(private readonly deps: TaskRepositoryDeps) {
    this.now = deps.now ?? Date.now;
    this.roomMembers = new TaskRoomMembers({
      statements: deps.statements,
      business: deps.business,
      members: deps.members,
      scope: deps.scope,
      now: this.now,
      requireTask: (id) => this.requireTask(id),
    });
  }

  private get local() {
    return this.deps.statements;
  }

  /** The user's identities: a task is listed when one of them is a live member of it. */
  private memberIds(): string[] {
    return [...this.deps.scope.identities()];
  }

  /**
   * The tasks in which the user is a live member (every task when no identity is known), without
   * the archived ones; the members are read of the tasks in `membersOf` only, when it is given.
   */
  async listTasks(options: { membersOf?: readonly string[] } = {}): Promise<TaskRecord[]> {
    const tasks = (
      await this.local.listTasks({ memberIds: this.memberIds(), membersOf: options.membersOf })
    ).filter((t) => t.status !== 'Delete');
    for (const task of tasks) if (!task.customerName) this.lookUpCustomer(task);
    return tasks;
  }

  async searchTasks(text: string): Promise<TaskRecord[]> {
    return (await this.local.searchTasks(text, this.memberIds())).filter(
      (t) => t.status !== 'Delete',
    );
  }

  getTask(id: string): Promise<TaskRecord | null> {
    return this.local.getTask(id);
  }

  private async requireTask(id: string): Promise<TaskRecord> {
    const task = await this.local.getTask(id);
    if (!task) throw new Error('未找到任務');
    return task;
  }

  /** Fills an empty customer name from the customer (else related) room, in the background. */
  private lookUpCustomer(task: TaskRecord): void {
    const roomId = task.customerRoomId || task.relatedChatRoomId;
    if (!roomId || !this.deps.scope.real() || this.lookups.has(roomId)) return;
    this.lookups.add(roomId);
    void this.deps.chat
      .roomItem(roomId)
      .then(async (room) => {
        if (room?.name) {
          await this.local.run([customerFillStatement(roomId, room.name, room.avatar ?? null)]);
        }
      })
      .catch((error: unknown) => log.warn('customer name look-up failed', { roomId }, error))
      .finally(() => this.lookups.delete(roomId));
  }

  private async ownerFacts(ownerId: string): Promise<{ name?: string; avatar?: string }> {
    const local = await this.local.ownerInformation(ownerId);
    if (local?.name) return { name: local.name, avatar: local.avatar };
    try {
      const [found] = await this.deps.members.employeesByIds([ownerId]);
      return { name: found?.name || undefined, avatar: found?.avatarId || undefined };
    } catch (error) {
      log.warn('owner name not read', { ownerId }, error);
      return {};
    }
  }

  private defaultMembers(
    ownerId: string | undefined,
    owner: { name?: string; avatar?: string },
  ): TaskMember[] {
    const me = this.deps.scope.employee();
    const members: TaskMember[] = [];
    if (me) {
      members.push({
        id: me.id,
        name: me.name || CURRENT_MEMBER_NAME,
        avatar: me.avatar,
        role: !ownerId || ownerId === me.id ? 'owner' : 'member',
      });
    }
    if (ownerId && ownerId !== me?.id) {
      members.push({ id: ownerId, name: owner.name ?? '', avatar: owner.avatar, role: 'owner' });
    }
    return members;
  }

  async createTask(input: CreateTaskInput): Promise<TaskRecord> {
    const now = this.now();
    if (!input.taskName.trim()) throw new Error('建立任務失敗');
    let record: TaskRecord;
    if (this.deps.scope.real()) {
      const mainRoomId = input.relatedChatRoomId || input.customerRoomId;
      if (!mainRoomId) throw new Error(MISSING_CHAT_ROOM);
      const created: ServerBusiness = await this.deps.business.create({
        name: input.taskName,
        description: input.description ?? '',
        endTime: dueEndTime(input.dueDate, now),
        mainRoomId,
      });
      const mapped = taskFromBusiness(created, 0, now);
      const owner = mapped.ownerId ? await this.ownerFacts(mapped.ownerId) : {};
      record = {
        ...mapped,
        taskName: created.businessName?.trim() ? mapped.taskName : input.taskName,
        description: mapped.description || (input.description ?? ''),
        dueDate: mapped.dueDate ?? input.dueDate,
        customerId: mapped.customerId ?? input.customerId,
        customerRoomId: mapped.customerRoomId ?? input.customerRoomId,
        relatedChatRoomId: mapped.relatedChatRoomId ?? input.relatedChatRoomId,
        customerName: mapped.customerName || input.customerName,
        customerAvatar: mapped.customerAvatar || input.customerAvatar,
        ownerName: owner.name,
        ownerAvatar: owner.avatar,
        isUrgent: input.isUrgent ?? mapped.isUrgent,
      };
    } else {
      const id = `task-${now}`;
      const me = this.deps.scope.employee();
      record = {
        id,
        taskNumber: await this.local.nextTaskNumber(),
        taskName: input.taskName,
        description: input.description ?? '',
        status: 'in_progress',
        dueDate: input.dueDate,
        businessId: id,
        customerId: input.customerId,
        customerRoomId: input.customerRoomId,
        relatedChatRoomId: input.relatedChatRoomId,
        taskRoomId: taskRoomIdOf(id),
        isPinned: false,
        isUrgent: input.isUrgent ?? false,
        createdAt: now,
        lastUpdateTime: now,
        unreadCount: 0,
        customerName: input.customerName,
        customerAvatar: input.customerAvatar,
        ownerId: me?.id,
        ownerName: me?.name ?? (me ? CURRENT_MEMBER_NAME : undefined),
        ownerAvatar: me?.avatar,
        messages: [],
        members: [],
      };
    }
    const members = this.defaultMembers(record.ownerId, {
      name: record.ownerName,
      avatar: record.ownerAvatar,
    });
    await this.local.run([
      taskRecordStatement(record, now),
      ...members.map((member) => defaultMemberStatement(record.id, member)),
    ]);
    const stored = await this.local.getTask(record.id);
    if (!stored) throw new Error('建立任務失敗');
    return stored;
  }

  /** Only the given columns change; in real mode the server first. */
  async updateTask(id: string, patch: TaskPatch): Promise<TaskRecord | null> {
    if (this.deps.scope.real()) {
      if (patch.isPinned !== undefined)
        throw new Error('Business task API does not support pin toggle');
      if (patch.status === 'completed') return this.completeTask(id);
      const task = await this.requireTask(id);
      const request: Record<string, unknown> = { id: task.businessId };
      if (patch.taskName !== undefined) request.name = patch.taskName;
      if (patch.description !== undefined) request.description = patch.description;
      if (patch.dueDate !== undefined && patch.dueDate !== null) {
        request.endTime = dueEndTime(patch.dueDate, this.now());
      }
      if (patch.customerRoomId !== undefined) request.mainRoomId = patch.customerRoomId;
      if (patch.status === 'in_progress') request.status = 'Progress';
      await this.deps.business.update(request);
    }
    const local: TaskPatch =
      patch.status === 'in_progress' ? { ...patch, completedAt: null } : patch;
    await this.local.run([updateTaskStatement(id, local, this.now())]);
    return this.local.getTask(id);
  }

  /** The local business id, else the task room's (stored for next time). */
  private async businessIdOf(id: string, missingText: string): Promise<string> {
    const stored = await this.local.businessIdOf(id);
    if (stored) return stored;
    const task = await this.local.getTask(id);
    const room = await this.deps.chat.roomItem(task?.taskRoomId ?? id).catch(() => null);
    if (room?.businessId) {
      await this.local.run([businessIdStatement(id, room.businessId, this.now())]);
      return room.businessId;
    }
    throw new Error(missingText);
  }

  async completeTask(id: string): Promise<TaskRecord | null> {
    if (this.deps.scope.real()) {
      await this.deps.business.complete(
        await this.businessIdOf(id, '任務缺少 businessId，無法完成'),
      );
    }
    await this.local.run([completeTaskStatement(id, this.now())]);
    return this.local.getTask(id);
  }

  async togglePin(id: string): Promise<TaskRecord | null> {
    await this.local.run([togglePinStatement(id, this.now())]);
    return this.local.getTask(id);
  }

  /** Archives a completed task; a task the server already dissolved archives too. */
  async deleteTask(id: string): Promise<void> {
    const task = await this.requireTask(id);
    if (task.status !== 'completed') throw new Error('任務完成後才能歸檔');
    if (this.deps.scope.real()) {
      await this.deps.business.archive(
        await this.businessIdOf(id, '任務缺少 businessId，無法歸檔任務'),
      );
    }
    await this.local.run([archiveTaskStatement(id, this.now())]);
    await this.publishUnreadTotal();
  }

  async unreadTotal(): Promise<number> {
    return this.local.unreadTotal();
  }

  /**
   * Publishes the local total as the "task" navigation unread; a count read after it and
   * published first stays.
   */
  async publishUnreadTotal(): Promise<number> {
    const ticket = this.deps.scope.unreadTicket();
    const total = await this.local.unreadTotal();
    this.deps.scope.publishUnread(ticket, total);
    return total;
  }

  async markTaskAsRead(id: string): Promise<void> {
    const task = await this.local.getTask(id);
    if (!task || task.unreadCount <= 0) return;
    if (this.deps.scope.real()) await this.deps.chat.readRoom(task.taskRoomId);
    await this.local.run([markReadStatement(id, this.now())]);
    await this.publishUnreadTotal();
  }

  /** A new message in a task room, as the socket told it. */
  async applySocketMessageSnapshot(input: {
    roomId: string;
    rawContent: string;
    preview: string;
    sendTime: number;
    roomUnreadCount?: number;
  }): Promise<TaskRecord | null> {
    const found = await this.local.findByRoom(input.roomId);
    if (!found) return null;
    const unread = input.roomUnreadCount ?? found.unreadCount + 1;
    await this.local.run([
      previewStatement(
        found.id,
        { text: input.preview, raw: input.rawContent, time: input.sendTime, unread },
        this.now(),
      ),
    ]);
    return this.local.getTask(found.id);
  }

  async applyOwnerTransferNotice(input: {
    roomId: string;
    memberId: string;
    previousOwnerId?: string;
  }): Promise<TaskRecord | null> {
    const found = await this.local.findByRoom(input.roomId, { archived: true });
    if (!found) return null;
    const task = await this.local.getTask(found.id);
    const target = task?.members.find((m) => m.id === input.memberId);
    await this.local.run(
      ownerTransferStatements(
        found.id,
        input.memberId,
        input.previousOwnerId,
        { name: target?.name || null, avatar: target?.avatar ?? null },
        this.now(),
      ),
    );
    return this.local.getTask(found.id);
  }

  async listMessages(
    taskId: string,
    options: { page?: number; pageSize?: number } = {},
  ): Promise<{ messages: TaskMessage[]; total: number; hasMore: boolean }> {
    const page = options.page ?? 1;
    const pageSize = options.pageSize ?? 20;
    let result = await this.local.listMessages(taskId, page, pageSize);
    if (result.total === 0 && this.deps.scope.real()) {
      const task = await this.local.getTask(taskId);
      if (task && task.status !== 'Delete') {
        const ids = this.deps.scope.identities();
        const fetched = await this.deps.chat.listRoomMessages(task.taskRoomId);
        await this.local.run(
          fetched.map((message) =>
            messageStatement(
              {
                ...taskMessageOf(message, ids),
                taskId,
                createdAt: Number.isFinite(message.createdAt) ? message.createdAt : this.now(),
              },
              true,
            ),
          ),
        );
        result = await this.local.listMessages(taskId, page, pageSize);
      }
    }
    return {
      messages: result.rows.map(messageFromRow),
      total: result.total,
      hasMore: result.hasMore,
    };
  }

  /**
   * A message the chat sent to a task's room (the task room window's own send): stored with the
   * task's messages and made its preview.
   */
  async recordRoomMessage(taskId: string, sent: ChatMessage): Promise<TaskMessage> {
    const task = await this.requireTask(taskId);
    const message = { ...taskMessageOf(sent, this.deps.scope.identities()), isSelf: true };
    await this.storeSent(task, message, {
      taskId,
      type: message.type,
      text: message.text,
      attachment: message.attachment,
    });
    return message;
  }

  async sendMessage(input: SendTaskMessageInput): Promise<TaskMessage> {
    const task = await this.requireTask(input.taskId);
    const now = this.now();
    const type = input.type ?? 'text';
    const text = input.text ?? input.content ?? '';
    let message: TaskMessage;
    if (this.deps.scope.real()) {
      const sent = await this.deps.chat.sendMessage({
        roomId: task.taskRoomId,
        type: type as SendInput['type'],
        text,
        attachment: input.attachment as SendInput['attachment'],
      });
      message = { ...taskMessageOf(sent, this.deps.scope.identities()), isSelf: true };
    } else {
      const time = new Date(now).toISOString();
      message = {
        id: `msg-${now}`,
        content: input.content ?? text,
        text,
        createdAt: time,
        time,
        senderId: input.senderId,
        senderName: input.senderName,
        senderAvatar: input.senderAvatar,
        isSelf: true,
        type,
        attachment: input.attachment,
      };
    }
    await this.storeSent(task, message, input);
    return message;
  }

  private async storeSent(
    task: TaskRecord,
    message: TaskMessage,
    input: SendTaskMessageInput,
  ): Promise<void> {
    const now = this.now();
    const type = input.type ?? 'text';
    const text = input.text ?? input.content ?? '';
    const createdAt = Date.parse(message.createdAt) || now;
    await this.local.run([
      messageStatement(
        {
          ...message,
          taskId: task.id,
          senderId: message.senderId ?? input.senderId,
          senderName: message.senderName ?? input.senderName,
          senderAvatar: message.senderAvatar ?? input.senderAvatar,
          createdAt,
        },
        true,
      ),
      previewStatement(
        task.id,
        {
          text: previewOf(type, text, input.attachment),
          raw: message.content,
          time: createdAt,
          unread: 0,
        },
        now,
      ),
    ]);
  }

  addMembers(taskId: string, members: TaskMember[]): Promise<TaskRecord | null> {
    return this.roomMembers.add(taskId, members);
  }

  removeMember(taskId: string, memberId: string): Promise<TaskRecord | null> {
    return this.roomMembers.remove(taskId, memberId);
  }

  transferOwner(taskId: string, memberId: string): Promise<TaskRecord | null> {
    return this.roomMembers.transferOwner(taskId, memberId);
  }
}
