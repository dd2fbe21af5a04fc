// The service session machine of the seeded service rooms: claiming while distributing, robot and
// colleague takeovers, handovers with their sponsor, ending with labels, note and reminder, and the
// appointed channel. Every step refuses the states it does not start from and pushes its "Session"
// notice. The service-room check (chatWindows.mjs) answers from `serviceCheckOf`.
import { Refusal } from '../refusal.mjs';
import { postHandoverCard, settleHandoverCard } from './serviceSessions.mjs';

const STOPPED = ['AgentStop', 'Timeout', 'CustomerStop', 'RobotStop', 'NoWorkTimeStop'];

function requireServiceRoom(chat, session, roomId) {
  const room = chat.roomById(roomId);
  if (!room || room.tenantId !== session.tenantId || String(room.type).toLowerCase() !== 'services')
    throw new Refusal('聊天室不存在', { code: 'ROOM_NOT_FOUND' });
  return room;
}

export const channelOf = (room) => String(room.contactInfo?.contactType ?? 'line').toLowerCase();

/** The channels a room's customer can be reached on; `room.channels` overrides the one it came on. */
export const channelsOf = (room) => room.channels ?? [{ channel: channelOf(room), isAvailable: true }];

export function serviceCheckOf(room) {
  return {
    roomId: room.id,
    isTransfer: room.isTransfer === true,
    transferReason: room.transferReason ?? null,
    useConsultAI: room.useConsultAI ?? false,
    useAssistAI: room.useAssistAI ?? false,
    channelActiveArray: channelsOf(room),
    lastSession: {
      id: room.sessionId ?? null,
      sessionId: room.sessionId ?? null,
      customerId: room.contactInfo?.id ?? null,
      agentId: room.agentId ?? null,
      startTime: room.serviceStartedAt ?? room.updateTime ?? null,
      serviceTime: room.serviceStartedAt ? Date.now() - room.serviceStartedAt : 0,
      status: room.sessionStatus ?? null,
      channel: channelOf(room),
      appointChannel: room.appointChannel ?? null,
    },
  };
}

export function serviceHandlers(chat, hooks = {}) {
  const employeeOf = ({ store, session }) => {
    const account = store.accountById(session.accountId);
    return { id: account?.employeeId ?? session.accountId, name: account?.name ?? '' };
  };
  const isOwner = ({ store, session }) =>
    store.tenantById(session.tenantId)?.accountId === session.accountId;
  const changed = (room, status) => {
    room.updateTime = Date.now();
    hooks.push?.sessionNotice(room, status);
  };
  const refuse = (msg) => {
    throw new Refusal(msg, { code: 'SESSION_STATE' });
  };
  const accepted = (employee) => ({
    status: 'Complete',
    actionTime: Date.now(),
    acceptorId: employee.id,
    displayStatus: 'complete',
  });
  const serveBy = (room, employee) => {
    room.sessionStatus = 'AgentActive';
    room.status = 'my_serving';
    room.agentId = employee.id;
    room.agentName = employee.name;
    room.serviceStartedAt = Date.now();
    room.isTransfer = false;
    room.sponsorId = null;
    room.transferReason = null;
  };

  return {
    AgentStart({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      if (room.sessionStatus !== 'DistributeActive') refuse('該服務已由其他人員接手');
      const employee = employeeOf(context);
      serveBy(room, employee);
      changed(room, 'AgentStart');
      return {
        id: room.sessionId,
        roomId: room.id,
        agentId: employee.id,
        customerId: room.contactInfo?.id,
        serviceNumberId: room.serviceNumberId,
        startTime: room.serviceStartedAt,
        status: 'AgentActive',
      };
    },
    TransferRobotMake({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      if (room.sessionStatus !== 'RobotActive') refuse('目前不是機器人服務中');
      serveBy(room, employeeOf(context));
      changed(room, 'SessionTransfer');
      return true;
    },
    TransferMake({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      const employee = employeeOf(context);
      if (room.sessionStatus !== 'AgentActive' || room.agentId === employee.id)
        refuse('目前無法接手該服務');
      serveBy(room, employee);
      changed(room, 'SessionMakeTransfer');
      return true;
    },
    AgentStop({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      const employee = employeeOf(context);
      if (room.sessionStatus !== 'AgentActive') refuse('服務已結束');
      if (room.agentId !== employee.id && !isOwner(context)) refuse('僅服務人員或擁有者可結束服務');
      room.stops = [...(room.stops ?? []), request];
      room.sessionStatus = 'AgentStop';
      room.status = 'completed';
      room.agentId = null;
      room.agentName = null;
      room.serviceStartedAt = null;
      room.isTransfer = false;
      room.sponsorId = null;
      changed(room, 'AgentStop');
      return true;
    },
    TransferStart({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      const employee = employeeOf(context);
      if (room.sessionStatus !== 'AgentActive' || room.agentId !== employee.id)
        refuse('僅服務人員可發起換手');
      if (room.isTransfer) refuse('換手已在進行中');
      if (!String(request?.reason ?? '').trim()) refuse('缺少換手原因');
      room.isTransfer = true;
      room.sponsorId = employee.id;
      room.transferReason = request.reason;
      room.transferCreatedAt = Date.now();
      changed(room, 'TransferStart');
      postHandoverCard(chat, hooks, room, employee);
      return true;
    },
    TransferCancel({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      if (!room.isTransfer || room.sponsorId !== employeeOf(context).id)
        refuse('僅換手發起人可取消');
      room.isTransfer = false;
      room.sponsorId = null;
      room.transferReason = null;
      settleHandoverCard(chat, room.id, { status: 'Cancel', displayStatus: 'cancel', actionTime: Date.now() });
      changed(room, 'TransferCancel');
      return true;
    },
    TransferComplete({ request }, context) {
      const room = requireServiceRoom(chat, context.session, request?.roomId);
      const employee = employeeOf(context);
      if (!room.isTransfer) refuse('目前沒有待接續的換手');
      if (room.sponsorId === employee.id) refuse('不能接續自己發起的換手');
      serveBy(room, employee);
      settleHandoverCard(chat, room.id, accepted(employee));
      changed(room, 'TransferComplete');
      return true;
    },
    // postbackData: {roomId, processCardId} accepts the room's pending handover for the caller
    ExecuteProcessAction({ request }, context) {
      let postback = request?.postbackData;
      if (typeof postback === 'string') {
        try {
          postback = JSON.parse(postback);
        } catch {
          refuse('無法辨識的流程卡資料');
        }
      }
      const room = requireServiceRoom(chat, context.session, postback?.roomId);
      const employee = employeeOf(context);
      if (!room.isTransfer) refuse('目前沒有待接續的換手');
      if (room.sponsorId === employee.id) refuse('不能接續自己發起的換手');
      serveBy(room, employee);
      const outcome = { ...accepted(employee), processCardId: postback.processCardId ?? `card-${room.id}` };
      settleHandoverCard(chat, room.id, outcome);
      changed(room, 'TransferComplete');
      return { ...outcome, roomId: room.id };
    },
    TransferList({ request }, { session }) {
      return chat.rooms
        .filter(
          (room) =>
            room.tenantId === session.tenantId &&
            room.isTransfer &&
            (!request?.serviceNumberId || room.serviceNumberId === request.serviceNumberId),
        )
        .map((room) => ({
          id: `transfer-${room.id}`,
          roomId: room.id,
          roomName: room.name,
          roomAvatarId: '',
          sponsorId: room.sponsorId,
          sponsorName: room.agentName ?? '',
          reason: room.transferReason,
          acceptorId: null,
          serviceNumberId: room.serviceNumberId,
          createTime: room.transferCreatedAt,
          updateTime: room.transferCreatedAt,
        }));
    },
    SwitchAppointChannel({ request }, { session }) {
      const room = requireServiceRoom(chat, session, request?.roomId);
      const wanted = String(request?.channel ?? '').toLowerCase();
      const option = channelsOf(room).find((entry) => entry.channel.toLowerCase() === wanted);
      if (!option || option.isAvailable === false) refuse('該渠道目前無法使用');
      if (!STOPPED.includes(room.sessionStatus) && room.status !== 'completed')
        refuse('僅已結束的服務可切換渠道');
      room.appointChannel = option.channel;
      return true;
    },
  };
}
