// The business (task) operations, the task rooms' members and assistants, and the tenant's
// employee look-ups the task screens use. A task is seen by the employees who are its members.
import { Refusal } from '../refusal.mjs';
import { ASSISTANT } from '../taskData.mjs';

const employeeIdOf = (store, session) => store.accountById(session.accountId)?.employeeId ?? session.accountId;

function requireTask(store, session, id) {
  const task = store.tasks.find(String(id ?? ''));
  if (!task || session.tenantId !== 'tenant-demo') throw new Refusal('任務不存在', { code: 'BUSINESS_NOT_FOUND', status: 404 });
  return task;
}

function requireRoomTask(store, session, roomId) {
  const task = store.tasks.byRoom(String(roomId ?? ''));
  if (!task || session.tenantId !== 'tenant-demo') throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND', status: 404 });
  return task;
}

function employees(store, tenantId) {
  return store.accounts.filter((a) => store.isMember(a.accountId, tenantId)).map((a) => store.employeeOf(a, tenantId));
}

export const taskHandlers = {
  BusinessList({ request }, { store, session }) {
    if (session.tenantId !== 'tenant-demo') return { items: [], count: 0, refreshTime: Number(request?.refreshTime) || 0, hasNextPage: false };
    return store.tasks.page(employeeIdOf(store, session), request?.refreshTime, request?.pageSize ?? 500);
  },

  CreateBusiness({ request }, { store, session }) {
    if (!request?.mainRoomId) throw new Refusal('缺少關聯聊天室', { code: 'MAIN_ROOM_REQUIRED' });
    if (!String(request?.name ?? '').trim()) throw new Refusal('任務名稱不能為空', { code: 'NAME_REQUIRED' });
    return store.tasks.create(request, employeeIdOf(store, session));
  },

  UpdateBusiness({ request }, { store, session }) {
    const task = requireTask(store, session, request?.id);
    store.tasks.update(task, request);
    return true;
  },

  CompleteBusiness({ completeBusinessId }, { store, session }) {
    const task = requireTask(store, session, completeBusinessId);
    store.tasks.update(task, { status: 'Complete' });
    return true;
  },

  DeleteBusiness({ deleteBusinessId }, { store, session }) {
    const task = requireTask(store, session, deleteBusinessId);
    if (task.status === 'Delete') throw new Refusal('任務已解散', { code: 'ALREADY_DELETED' });
    task.status = 'Delete';
    store.tasks.touch(task);
    return true;
  },

  TransferRoomOwner({ request }, { store, session }) {
    const task = requireRoomTask(store, session, request?.roomId);
    const target = task.members.find((m) => m.memberId === request?.memberId && m.status !== 'Delete' && m.type === 'User');
    if (!target) throw new Refusal('成員不存在', { code: 'MEMBER_NOT_FOUND' });
    for (const member of task.members) if (member.privilege === 'Owner') member.privilege = 'Member';
    target.privilege = 'Owner';
    task.ownerId = target.memberId;
    store.tasks.touch(task);
    return true;
  },

  MemberList({ request }, { store, session }) {
    return store.tasks.liveMembers(requireRoomTask(store, session, request?.roomId));
  },

  AddRoomMembers({ request }, { store, session }) {
    const task = requireRoomTask(store, session, request?.roomId);
    const known = new Set(employees(store, session.tenantId).map((e) => e.id));
    for (const id of request?.memberIds ?? []) {
      if (!known.has(id)) throw new Refusal(`不是團隊成員: ${id}`, { code: 'MEMBER_NOT_FOUND' });
      const existing = task.members.find((m) => m.memberId === id);
      if (existing) existing.status = 'Enable';
      else task.members.push(store.tasks.userMember(task.id, id));
    }
    store.tasks.touch(task);
    return true;
  },

  DeleteRoomMembers({ request }, { store, session }) {
    const task = requireRoomTask(store, session, request?.roomId);
    const ids = new Set(request?.memberIds ?? []);
    task.members = task.members.filter((m) => !ids.has(m.memberId) || m.privilege === 'Owner');
    store.tasks.touch(task);
    return true;
  },

  BindAssistantToRoom({ request }, { store, session }) {
    const task = requireRoomTask(store, session, request?.roomId);
    for (const id of request?.assistantIds ?? []) {
      if (id !== ASSISTANT.id) throw new Refusal(`助理不存在: ${id}`, { code: 'ASSISTANT_NOT_FOUND' });
      if (!task.members.some((m) => m.memberId === id)) task.members.push(store.tasks.assistantMember(task.id));
    }
    store.tasks.touch(task);
    return true;
  },

  UnbindAssistantFromRoom({ request }, { store, session }) {
    const task = requireRoomTask(store, session, request?.roomId);
    task.members = task.members.filter((m) => m.memberId !== request?.assistantId);
    store.tasks.touch(task);
    return true;
  },

  ServiceNumberMemberList({ request }, { store, session }) {
    const items = employees(store, session.tenantId).map((e) => ({
      id: `snm-${e.id}`,
      memberId: e.id,
      accountId: e.accountId,
      serviceNumberId: request?.serviceNumberId ?? null,
      tenantId: session.tenantId,
      status: 'Enable',
      privilege: e.joinType === 'Owner' ? 'Owner' : 'Member',
      employeeInfo: { name: e.name, avatarId: e.avatarId },
    }));
    return { items, count: items.length, totalCount: items.length, hasNextPage: false, refreshTime: 0 };
  },

  AssistantRoomList({ request }, { session }) {
    if (session.tenantId !== 'tenant-demo') return [];
    return [{ ...ASSISTANT, serviceNumberId: request?.serviceNumberId ?? null, status: 'Enable' }];
  },

  IdentityList(_args, { store, session }) {
    if (session.tenantId !== 'tenant-demo') return [];
    const assistant = { id: ASSISTANT.id, name: ASSISTANT.name, avatarId: '', type: 'Assistant', status: 'Enable' };
    return [...(store.serviceIdentities ?? []), assistant];
  },

  TenantEmployee({ request }, { store, session }) {
    const found = employees(store, session.tenantId).find((e) => e.id === request?.id);
    if (!found) throw new Refusal('員工不存在', { code: 'EMPLOYEE_NOT_FOUND', status: 404 });
    return found;
  },

  TenantEmployeeBatch({ request }, { store, session }) {
    const ids = new Set(request?.ids ?? []);
    return employees(store, session.tenantId).filter((e) => ids.has(e.id));
  },
};
