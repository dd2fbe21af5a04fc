// Control paths of tasks and memos: reseeding the tasks, the pushes of a task room (a new message
// with its unread counts, an owner transfer in its message and its notice form) and the memo
// switches.
import { seedMemos } from './memoSeeds.mjs';

function membersOf(store, task) {
  return store.accounts.filter((account) => store.tasks.isMember(task, account.employeeId));
}

export function handleTaskControl(path, method, input, { store, realtime }) {
  const ok = (body) => ({ status: 200, body: { ok: true, ...body } });
  const bad = (message) => ({ status: 400, body: { message } });
  if (path === '/__control/tasks/reseed' && method === 'POST') return ok(store.tasks.reseed());
  if (path === '/__control/tasks' && method === 'GET') return { status: 200, body: store.tasks.tasks };
  if (path === '/__control/tasks/dissolve' && method === 'POST') {
    // the task was dissolved elsewhere; the client has not heard of it yet
    const task = store.tasks.byRoom(input.roomId);
    if (!task) return bad('dissolve needs a task roomId');
    task.status = 'Delete';
    return ok({});
  }
  if (path === '/__control/memo/reseed' && method === 'POST') {
    store.accountData.clearMemos('acc-demo-owner');
    seedMemos(store.accountData);
    store.memoSwitches.reopenOnUpdate = false;
    return ok({});
  }
  if (path === '/__control/memo/switches' && method === 'POST') {
    if (input.reopenOnUpdate !== undefined) store.memoSwitches.reopenOnUpdate = Boolean(input.reopenOnUpdate);
    return ok({ switches: store.memoSwitches });
  }
  if (path === '/__control/tasks/message' && method === 'POST') {
    // another member wrote in a task room: { roomId, text, businessUnreadCount? }
    const task = store.tasks.byRoom(input.roomId);
    if (!task) return bad('message needs a task roomId');
    const sequence = task.messages.length + 1;
    const message = {
      id: `${task.id}-pushed-${sequence}`,
      type: 'Text',
      sourceType: 'Agent',
      senderId: 'emp-demo-agent',
      senderName: '示範秘書',
      sendTime: Date.now(),
      roomId: task.id,
      sequence,
      tenantId: 'tenant-demo',
      content: { text: String(input.text ?? '') },
    };
    task.messages.push(message);
    task.unreadCount += 1;
    store.tasks.touch(task);
    const pushes = membersOf(store, task).map((account) => {
      const businessUnreadCount = input.businessUnreadCount ?? task.unreadCount;
      return realtime.push(account.accountId, {
        name: 'Lumo.Message',
        code: 'Message',
        event: 'Create',
        tenantId: 'tenant-demo',
        content: { message, unread: { roomUnreadCount: task.unreadCount, businessUnreadCount } },
      });
    });
    return ok({ message, pushes });
  }
  if (path === '/__control/tasks/owner-transfer' && method === 'POST') {
    // the owner changed elsewhere: { roomId, memberId, form: "message" | "notice" }
    const task = store.tasks.byRoom(input.roomId);
    const target = task?.members.find((m) => m.memberId === input.memberId && m.type === 'User');
    if (!task || !target) return bad('owner-transfer needs a task roomId and a member');
    const ownerId = task.ownerId;
    for (const member of task.members) if (member.privilege === 'Owner') member.privilege = 'Member';
    target.privilege = 'Owner';
    task.ownerId = target.memberId;
    store.tasks.touch(task);
    const transfer = { roomId: task.id, memberId: target.memberId, ownerId };
    const payload =
      input.form === 'notice'
        ? { name: 'Lumo.Notice', code: 'RoomMember', event: 'OwnerTransfer', tenantId: 'tenant-demo', content: transfer }
        : {
            name: 'Lumo.Message',
            code: 'Message',
            event: 'Create',
            tenantId: 'tenant-demo',
            content: {
              message: {
                id: `${task.id}-transfer-${Date.now()}`,
                type: 'Event',
                roomId: task.id,
                sendTime: Date.now(),
                content: { eventName: 'RoomOwnerTransfer', ...transfer },
              },
            },
          };
    return ok({ pushes: membersOf(store, task).map((account) => realtime.push(account.accountId, payload)) });
  }
  return null;
}
