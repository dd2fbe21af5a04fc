// The members of the chat's LINE group rooms: internal members (one of them deleted) and the
// assistants bound to the group, which only usable assistants of the service number join. Other
// rooms keep the task rooms' member operations. The service number's assistants include an
// unpaid and a disabled one, which cannot be bound.
import { Refusal } from '../refusal.mjs';
import { ASSISTANT } from '../taskData.mjs';
import { taskHandlers } from './tasks.mjs';

const EXTRA_ASSISTANTS = [
  { id: 'assistant-demo-unpaid', name: '未付費助理', avatarId: '', status: 'Enable', paymentStatus: 'unpaid' },
  { id: 'assistant-demo-disabled', name: '停用助理', avatarId: '', status: 'Disable', paymentStatus: 'paid' },
];

const usable = (assistant) =>
  ['active', 'enable'].includes(String(assistant.status ?? '').toLowerCase()) && assistant.paymentStatus !== 'unpaid';

function assistantsOf(serviceNumberId) {
  return [
    { ...ASSISTANT, serviceNumberId, status: 'Enable', paymentStatus: 'paid' },
    ...EXTRA_ASSISTANTS.map((assistant) => ({ ...assistant, serviceNumberId })),
  ];
}

const userMember = (roomId, id, name, status = 'Enable') => ({
  id: `${roomId}:${id}`,
  memberId: id,
  type: 'User',
  status,
  privilege: 'Member',
  userInfo: { id, name, avatarId: '' },
});

function lineGroupOf(store, session, roomId) {
  const room = store.chat.roomById(String(roomId ?? ''));
  if (!room || String(room.type).toUpperCase() !== 'LINE_GROUP') return null;
  if (room.tenantId !== session.tenantId) throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND', status: 404 });
  room.members ??= [
    userMember(room.id, 'emp-demo-owner', '示範擁有'),
    userMember(room.id, 'emp-demo-agent', '示範秘書'),
    userMember(room.id, 'emp-demo-former', '前同事', 'Delete'),
  ];
  return room;
}

export const lineGroupHandlers = {
  MemberList(args, context) {
    const room = lineGroupOf(context.store, context.session, args.request?.roomId);
    return room ? room.members : taskHandlers.MemberList(args, context);
  },

  BindAssistantToRoom(args, context) {
    const room = lineGroupOf(context.store, context.session, args.request?.roomId);
    if (!room) return taskHandlers.BindAssistantToRoom(args, context);
    const known = assistantsOf(room.serviceNumberId);
    for (const id of args.request?.assistantIds ?? []) {
      const assistant = known.find((entry) => entry.id === id);
      if (!assistant || !usable(assistant)) throw new Refusal('該助理目前無法加入群組', { code: 'ASSISTANT_UNAVAILABLE' });
      const existing = room.members.find((member) => member.memberId === id);
      if (existing) existing.status = 'Enable';
      else room.members.push({ ...userMember(room.id, id, assistant.name), type: 'Assistant' });
    }
    return true;
  },

  UnbindAssistantFromRoom(args, context) {
    const room = lineGroupOf(context.store, context.session, args.request?.roomId);
    if (!room) return taskHandlers.UnbindAssistantFromRoom(args, context);
    const member = room.members.find(
      (entry) => entry.memberId === args.request?.assistantId && entry.type === 'Assistant' && entry.status === 'Enable',
    );
    if (!member) throw new Refusal('僅助手可移除', { code: 'NOT_AN_ASSISTANT' });
    member.status = 'Delete';
    return true;
  },

  AssistantRoomList({ request }, { session }) {
    if (session.tenantId !== 'tenant-demo') return [];
    return assistantsOf(request?.serviceNumberId ?? null);
  },
};
