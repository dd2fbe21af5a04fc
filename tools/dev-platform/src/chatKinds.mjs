// Rooms that show every kind of message: a customer room with each kind and event over several
// days (markdown, raw HTML, hostile links, a wide image, handover cards), members with read and
// received sequences; the team room with an exited member and an assistant; a merged room.

const TENANT = 'tenant-demo';
const SERVICE_NUMBER = 'sn-demo-boss';
const DAY = 86400000;
const MINUTE = 60000;
const START = Date.UTC(2026, 10, 28, 1, 0, 0);

export const KINDS_ROOM = 'room-svc-kinds';
export const MERGED_ROOM = 'room-svc-merged';
export const TEAM_ROOM = 'room-demo-members';
const CUSTOMER = 'contact-room-svc-kinds';
const AGENT = 'emp-demo-agent';
const CONTACT = {
  id: CUSTOMER,
  name: '林小姐',
  alias: [],
  avatarId: '',
  contactType: 'Line',
  status: 'Enable',
};
const OWNER = 'emp-demo-owner';
const ASSISTANT = 'Asst_demo';

/** Texts that try to add markup, scripts or navigation; each must render as harmless text. */
export const HOSTILE_TEXTS = [
  '<img src=x onerror=alert(1)>',
  '<script>alert("x")</script> and **bold**',
  '# Heading\n<iframe src="https://evil.example/"></iframe>\n[click](javascript:alert(1))',
  '[data](data:text/html;base64,PHNjcmlwdD4=) ![pic](javascript:alert(2)) ![ok](https://img.example.com/a.png)',
  'javascript:alert(3) and submit:yes and https://ok.example.com/path?q=<b>',
  '*italic* <a href="javascript:alert(4)" onclick="alert(5)">a</a> <style>body{display:none}</style>',
  '> quote\n\n| a | b |\n|---|---|\n| <svg onload=alert(6)> | [m](mailto:someone@example.com) |',
  '```\n<img src=x onerror=alert(7)>\n```\n`<b>inline</b>` ~~strike~~ [rel](/relative/path)',
];

const text = (value) => ({ type: 'Text', content: { text: value } });
const customer = (entry) => ({
  sourceType: 'Customer',
  senderId: CUSTOMER,
  senderName: '林小姐',
  channel: 'Line',
  ...entry,
});
const agent = (entry) => ({
  sourceType: 'Agent',
  senderId: AGENT,
  senderName: '示範秘書',
  ...entry,
});
const system = (content, extra = {}) => ({
  type: 'Event',
  sourceType: 'System',
  senderId: 'system',
  senderName: '系統',
  content,
  ...extra,
});

function handoverCard(status) {
  return {
    type: 'Process',
    content: {
      type: 'Process',
      text: JSON.stringify({
        event: 'TransferStart',
        status: 'Start',
        sponsorId: OWNER,
        sponsorName: '示範擁有者',
        roomName: '林小姐',
        reason: 'must_leave',
      }),
    },
    processCard: { id: `card-${status}`, status, bizStatus: status },
  };
}

/** Events with the texts they read as in the room of every kind. */
export const EVENT_TEXTS = [
  [
    { eventName: 'CallCancel' },
    { sourceType: 'Customer', senderId: CUSTOMER, senderName: '林小姐' },
    '通話已取消',
  ],
  [
    { eventName: 'CallReject' },
    { sourceType: 'Customer', senderId: CUSTOMER, senderName: '林小姐' },
    '通話已拒絕',
  ],
  [{ eventName: 'CallTimeout' }, {}, '通話未接聽'],
  [{ eventName: 'Timeout' }, {}, '服務超時 結束服務'],
  [{ eventName: 'RobotActive' }, {}, '機器人開始服務'],
  [{ eventName: 'RobotStop' }, {}, '機器人結束服務'],
  [
    { eventName: 'SessionAutoTransfer', agentName: '示範秘書' },
    {},
    '當前客戶已自動分配給示範秘書秘書',
  ],
  [{ eventName: 'SessionMakeTransfer' }, {}, '客服已強制接手服務'],
  [
    { eventName: 'SessionTransfer', agentId: OWNER, agentName: '示範擁有者' },
    {},
    '示範擁有者主動接手服務',
  ],
  [
    {
      eventName: 'TransferStart',
      sponsorName: '示範擁有者',
      roomName: '林小姐',
      reason: 'too_busy',
    },
    {},
    '示範擁有者 提出了服務換手，林小姐 需要接續處理。換手原因：忙碌中，需要同事接手服務。請團隊成員留意接續處理。',
  ],
  [
    { eventName: 'TransferCancel', roomName: '林小姐' },
    {},
    '林小姐 已取消換手，將由原服務人員繼續跟進。',
  ],
  [
    { eventName: 'TransferComplete', roomName: '林小姐', acceptorName: '示範秘書' },
    {},
    '林小姐 已由 示範秘書 接手。',
  ],
  [{ eventName: 'AgentActive' }, {}, ''],
  [{ eventName: 'LineGroupContactAdd', name: '王先生' }, {}, '王先生加入聊天'],
  [{ eventName: 'LineGroupContactRemove', name: '王先生' }, {}, '王先生退出聊天'],
  [
    { eventName: 'RoomMemberAdd', inviterName: '示範擁有者', memberNames: ['示範秘書', '王先生'] },
    {},
    '示範擁有者邀請示範秘書 王先生加入聊天',
  ],
  [
    { eventName: 'RoomMemberDelete', memberNames: ['王先生'], operatorName: '示範擁有者' },
    {},
    '王先生已被示範擁有者移出了聊天室',
  ],
  [
    { eventName: 'RoomMemberAddManager', operatorName: '示範擁有者', memberNames: ['示範秘書'] },
    {},
    '示範擁有者 將 示範秘書 設為管理員',
  ],
  [
    { eventName: 'RoomMemberRemoveManager', operatorName: '示範擁有者', memberNames: ['示範秘書'] },
    {},
    '示範擁有者 移除了 示範秘書 的管理員權限',
  ],
  [
    { eventName: 'RoomOwnerTransfer', previousOwnerName: '示範擁有者', nextOwnerName: '示範秘書' },
    {},
    '示範擁有者 將負責人轉移給 示範秘書',
  ],
  [{ eventName: 'RoomDismiss' }, {}, '群組已解散'],
];

// Each day's entries, in order; times are spread a few minutes apart within the day.
const KIND_DAYS = [
  [
    system({ eventName: 'SessionStart', channel: 'LINE' }),
    customer(text('你好，我想詢問訂單')),
    customer({ ...text('還有一個問題'), gapMinutes: 4 }),
    customer({ ...text('六分鐘後的追問'), gapMinutes: 6 }),
    system({ eventName: 'AgentStart', agentId: AGENT, agentName: '示範秘書' }),
    agent(
      text(
        '## 訂單說明\n- 第一項\n  - 子項目\n- **重要** 與 ~~刪除~~\n\n```\ncode block\n```\n[官網](https://www.example.com) 與 `inline`',
      ),
    ),
    agent(
      text(
        '請參考 https://www.example.com/help 或寫信到 help@example.com，確認請點 submit:confirm-order',
      ),
    ),
    customer({
      type: 'Image',
      content: {
        url: 'https://media.example.invalid/wide.png',
        width: 1000,
        height: 100,
        fileId: 'file-wide',
        mimeType: 'image/png',
      },
    }),
    customer({
      type: 'Image',
      content: {
        url: 'https://media.example.invalid/odd.png',
        width: 'wide',
        height: 'tall',
        fileId: 'file-odd',
      },
    }),
    agent({
      type: 'Video',
      content: {
        url: 'https://media.example.invalid/clip.mp4',
        fileId: 'file-clip',
        duration: 75.4,
        size: 3355443,
        mimeType: 'video/mp4',
      },
    }),
    customer({
      type: 'Voice',
      content: {
        url: 'https://media.example.invalid/voice.m4a',
        fileId: 'file-voice',
        duration: 7,
      },
    }),
  ],
  [
    agent({
      type: 'File',
      content: {
        fileId: 'file-report',
        name: 'quarterly-report-final-2026.pdf',
        size: 1572864,
      },
    }),
    customer({
      type: 'Sticker',
      content: { id: 'stk-smile', packageId: 'pkg-demo-1' },
    }),
    agent({
      type: 'Template',
      content: {
        title: '會員活動',
        description: '本月會員專屬優惠',
        imageUrl: 'https://media.example.invalid/cover.png',
        actions: [
          { title: '查看', url: 'https://www.example.com/promo' },
          { title: '危險', url: 'javascript:alert(1)' },
        ],
      },
    }),
    customer({
      type: 'Location',
      content: {
        title: '台北車站',
        address: '台北市中正區北平西路3號',
        latitude: 25.0478,
        longitude: 121.517,
      },
    }),
    system({ eventName: 'CallCreate' }),
    system({ eventName: 'CallEnd', duration: 3600 }),
    system(
      { eventName: 'CallEnd', duration: 0 },
      { sourceType: 'Customer', senderId: CUSTOMER, senderName: '林小姐' },
    ),
    system({ eventName: 'AppointChannelSwitch', channel: 'WebChat' }),
    system({ eventName: 'SomeFutureEvent', text: '未來的事件' }),
    {
      type: 'Mystery',
      sourceType: 'Customer',
      senderId: CUSTOMER,
      content: { text: '未知類型的訊息' },
    },
    customer({ type: 'Event', content: { eventName: 'MessageRetract' } }),
    handoverCard('Start'),
    handoverCard('Make'),
  ],
  [
    ...EVENT_TEXTS.map(([content, extra]) => system(content, extra)),
    customer({
      type: 'Text',
      content: { text: '要加購嗎？', quickReply: { items: [{ label: '要' }] } },
    }),
    customer({
      type: 'Text',
      content: { type: 'Postback', displayText: '我選擇：加購', data: 'buy=1' },
    }),
    agent({
      type: 'At',
      content: {
        text: JSON.stringify([
          { objectType: 'User', userIds: [OWNER], content: { text: ' 請協助確認 **庫存**' } },
        ]),
      },
    }),
    agent({
      senderId: OWNER,
      senderName: '示範擁有者',
      ...text('以門市身分回覆'),
      tag: JSON.stringify({ type: 'ServiceIdentity', name: '信義門市' }),
    }),
    customer({
      type: 'Text',
      content: {
        text: '一般版本',
        displayViews: [
          {
            visibilityType: 'IncludeMembers',
            memberIds: [SERVICE_NUMBER],
            messageType: 'text',
            content: { text: '服務號專屬版本' },
          },
        ],
      },
    }),
  ],
  [
    ...HOSTILE_TEXTS.map((value) => customer(text(value))),
    agent(text('已讀回條測試 1')),
    agent(text('已讀回條測試 2')),
    agent(text('已讀回條測試 3')),
    system({
      eventName: 'AgentStop',
      agentId: AGENT,
      agentName: '示範秘書',
      serviceTime: START + 3 * DAY,
      endTime: START + 3 * DAY + 95000,
    }),
  ],
];

const TEAM_DAYS = [
  [
    {
      type: 'Text',
      sourceType: 'Agent',
      senderId: OWNER,
      senderName: '示範擁有者',
      content: { text: '大家早安' },
    },
    {
      type: 'Text',
      sourceType: 'Agent',
      senderId: AGENT,
      senderName: '示範秘書',
      content: { text: '早安' },
    },
    {
      type: 'Text',
      sourceType: 'Ai',
      senderId: ASSISTANT,
      senderName: 'Lumo小助手',
      content: { text: '今日有 3 筆待處理' },
    },
  ],
  [
    system({
      eventName: 'RoomMemberExit',
      memberId: 'emp-demo-left',
      name: '離職同事',
    }),
    system({ eventName: 'TransferCancel' }),
    system({ eventName: 'TransferCancel', roomName: '林小姐' }),
    handoverCard('Start'),
    {
      type: 'Text',
      sourceType: 'Agent',
      senderId: AGENT,
      senderName: '示範秘書',
      content: { text: '團隊回條測試' },
    },
  ],
];

function dated(roomId, days) {
  const out = [];
  let sequence = 0;
  days.forEach((entries, day) => {
    let time = START + day * DAY;
    for (const { gapMinutes = 1, ...entry } of entries) {
      sequence += 1;
      time += gapMinutes * MINUTE;
      out.push({
        id: `${roomId}-msg-${sequence}`,
        roomId,
        tenantId: TENANT,
        sequence,
        sendTime: time,
        ...entry,
      });
    }
  });
  return out;
}

const member = (memberId, type, name, fields = {}) => ({
  id: `${memberId}:m`,
  memberId,
  type,
  status: 'Enable',
  privilege: 'Member',
  firstSequence: 0,
  userInfo: { id: memberId, name, avatarId: '' },
  ...fields,
});

/** The rooms to add to the seed and the members to give the existing team room. */
export function kindRooms(baseTime) {
  const kinds = dated(KINDS_ROOM, KIND_DAYS);
  const last = kinds[kinds.length - 1];
  const room = (id, name, extra) => ({
    id,
    tenantId: TENANT,
    name,
    type: 'Services',
    status: 'serving',
    unreadCount: 0,
    serviceNumberId: SERVICE_NUMBER,
    updateTime: baseTime + 500 * MINUTE,
    sessionStatus: 'AgentActive',
    agentId: AGENT,
    weight: 2,
    ...extra,
  });
  const receiptAt = last.sequence - 2;
  return [
    room(KINDS_ROOM, '林小姐', {
      sessionId: 'session-kinds',
      lastSequence: last.sequence,
      contactInfo: CONTACT,
      // the customer read the first receipt test message and received the second
      members: [
        member('room-kinds', 'Room', '林小姐', {
          lastReadSequence: receiptAt - 1,
          lastReceivedSequence: receiptAt,
        }),
        member(AGENT, 'User', '示範秘書', { lastReadSequence: last.sequence }),
        member(OWNER, 'User', '示範擁有者', { lastReadSequence: last.sequence }),
      ],
      lastMessage: {
        type: 'Text',
        content: { text: '已讀回條測試 3' },
        sourceType: 'Agent',
        sendTime: last.sendTime,
        senderId: AGENT,
        senderName: '示範秘書',
      },
    }),
    room(MERGED_ROOM, '林小姐（舊會話）', {
      status: 'completed',
      sessionStatus: 'AgentStop',
      sessionId: 'session-merged',
      mergeTargetRoomId: KINDS_ROOM,
      contactInfo: CONTACT,
      lastMessage: {
        type: 'Text',
        content: { text: '此會話已合併' },
        sourceType: 'System',
        sendTime: START,
        senderId: 'system',
        senderName: '系統',
      },
    }),
  ];
}

export const TEAM_MEMBERS = [
  member(OWNER, 'User', '示範擁有者', {
    lastReadSequence: 8,
    lastReceivedSequence: 8,
  }),
  member(AGENT, 'User', '示範秘書', { lastReadSequence: 8 }),
  member('emp-demo-left', 'User', '離職同事', {
    status: 'Disable',
    lastReadSequence: 2,
  }),
  member(ASSISTANT, 'Assistant', 'Lumo小助手', { lastReadSequence: 8 }),
];

/** Gives the seeded rooms their kind-room messages and the team room its members. */
export function addKindMessages(rooms, messages) {
  const team = rooms.find((room) => room.id === TEAM_ROOM);
  if (team) {
    const list = dated(TEAM_ROOM, TEAM_DAYS);
    team.members = TEAM_MEMBERS;
    team.lastSequence = list[list.length - 1].sequence;
    messages.set(TEAM_ROOM, list);
  }
  messages.set(KINDS_ROOM, dated(KINDS_ROOM, KIND_DAYS));
  messages.set(MERGED_ROOM, []);
}
