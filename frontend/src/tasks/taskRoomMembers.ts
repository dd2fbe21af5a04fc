// The members of a task's room: adding people and assistants, removing one, handing the
// ownership over. In real data mode the server goes first and the local rows follow its list.
import type { Envelope } from '@/api/sessionLoss';
import { taskMembersOf } from '@/sync/taskJobs';
import type { ServerEmployee } from '@/tenant/employeeServer';
import type { ServerRoomMember } from '@/tenant/memberOperations';
import type { TaskScope } from './taskScope';
import { refusalError, type BusinessServer } from './taskServer';
import {
  memberStatement,
  removeMemberStatement,
  serverMemberStatements,
  touchStatement,
  transferOwnerStatements,
  type TaskStatements,
} from './taskStatements';
import { assistantIdOf, isAssistantId, type TaskMember, type TaskRecord } from './taskTypes';

export interface TaskMemberServer {
  listRoomMembers(roomId: string): Promise<ServerRoomMember[]>;
  addRoomMembers(roomId: string, memberIds: string[]): Promise<Envelope>;
  deleteRoomMembers(roomId: string, memberIds: string[]): Promise<Envelope>;
  bindAssistantToRoom(roomId: string, assistantIds: string[]): Promise<Envelope>;
  unbindAssistantFromRoom(roomId: string, assistantId: string): Promise<Envelope>;
  employeesByIds(ids: string[]): Promise<ServerEmployee[]>;
}

export interface TaskRoomMembersDeps {
  statements: TaskStatements;
  business: BusinessServer;
  members: TaskMemberServer;
  scope: TaskScope;
  now: () => number;
  /** The stored task, or a refusal when there is none. */
  requireTask(id: string): Promise<TaskRecord>;
}

export class TaskRoomMembers {
  constructor(private readonly deps: TaskRoomMembersDeps) {}

  /** The member rows replaced from the server (dropped members stay as removed). */
  private async reload(task: TaskRecord): Promise<TaskMember[]> {
    const server = taskMembersOf(task, await this.deps.members.listRoomMembers(task.taskRoomId));
    await this.deps.statements.run(serverMemberStatements(task.id, server, task.members));
    return server;
  }

  async add(taskId: string, members: TaskMember[]): Promise<TaskRecord | null> {
    const task = await this.deps.requireTask(taskId);
    if (this.deps.scope.real()) {
      const people = members.filter((m) => !isAssistantId(m.id));
      const assistants = members.filter((m) => isAssistantId(m.id));
      if (people.length > 0) {
        const envelope = await this.deps.members.addRoomMembers(
          task.taskRoomId,
          people.map((m) => m.id),
        );
        if (envelope.success !== true) throw refusalError(envelope, 'Add task member failed');
      }
      if (assistants.length > 0) {
        const envelope = await this.deps.members.bindAssistantToRoom(
          task.taskRoomId,
          assistants.map((m) => assistantIdOf(m.id)),
        );
        if (envelope.success !== true) {
          const reloaded = await this.reload(task);
          const live = new Set(reloaded.filter((m) => !m.status).map((m) => m.id));
          if (assistants.some((m) => !live.has(m.id))) {
            throw refusalError(envelope, 'Bind task assistant failed');
          }
        }
      }
    }
    await this.deps.statements.run([
      ...members.map((m) => memberStatement(taskId, { ...m, status: undefined }, null)),
      touchStatement(taskId, this.deps.now()),
    ]);
    if (this.deps.scope.real()) await this.reload(await this.deps.requireTask(taskId));
    return this.deps.statements.getTask(taskId);
  }

  async remove(taskId: string, memberId: string): Promise<TaskRecord | null> {
    if (this.deps.scope.identities().has(memberId)) throw new Error('不能刪除自己');
    const task = await this.deps.requireTask(taskId);
    const member = task.members.find((m) => m.id === memberId);
    if (member?.role === 'owner' || task.ownerId === memberId) throw new Error('不能刪除所有者');
    if (this.deps.scope.real()) {
      const assistant = isAssistantId(memberId);
      const envelope = assistant
        ? await this.deps.members.unbindAssistantFromRoom(task.taskRoomId, assistantIdOf(memberId))
        : await this.deps.members.deleteRoomMembers(task.taskRoomId, [memberId]);
      if (envelope.success !== true) {
        throw refusalError(
          envelope,
          assistant ? 'Remove task assistant failed' : 'Remove task member failed',
        );
      }
      await this.reload(task);
    } else {
      await this.deps.statements.run([
        removeMemberStatement(taskId, memberId),
        touchStatement(taskId, this.deps.now()),
      ]);
    }
    return this.deps.statements.getTask(taskId);
  }

  async transferOwner(taskId: string, memberId: string): Promise<TaskRecord | null> {
    const task = await this.deps.requireTask(taskId);
    const target = task.members.find((m) => m.id === memberId);
    if (!target || target.status || target.role === 'owner' || isAssistantId(memberId)) {
      throw new Error('只能轉移給有效內部成員');
    }
    if (this.deps.scope.real()) await this.deps.business.transferOwner(task.taskRoomId, memberId);
    await this.deps.statements.run(
      transferOwnerStatements(
        taskId,
        memberId,
        { name: target.name, avatar: target.avatar ?? null },
        this.deps.now(),
      ),
    );
    return this.deps.statements.getTask(taskId);
  }
}
