// Tasks ("businesses") of the demo tenant, each with its own group chat room: members, assistants,
// messages, and the changes the business operations make. Times are relative to the seeding, so
// due and overdue tasks stay due and overdue.

const TENANT = 'tenant-demo';
const SERVICE_NUMBER = 'sn-demo-boss';
const DAY = 86_400_000;
export const OWNER_EMPLOYEE = 'emp-demo-owner';
export const AGENT_EMPLOYEE = 'emp-demo-agent';
export const ASSISTANT = { id: 'assistant-demo-1', name: '示範助理', avatarId: '' };

const people = {
  [OWNER_EMPLOYEE]: { name: '示範擁有者', accountId: 'acc-demo-owner' },
  [AGENT_EMPLOYEE]: { name: '示範秘書', accountId: 'acc-demo-agent' },
};

function userMember(roomId, employeeId, privilege = 'Member') {
  const person = people[employeeId];
  return {
    id: `${roomId}:${employeeId}`,
    memberId: employeeId,
    type: 'User',
    status: 'Enable',
    privilege,
    userInfo: { id: person?.accountId ?? employeeId, name: person?.name ?? employeeId, avatarId: '' },
  };
}

function assistantMember(roomId, assistant = ASSISTANT) {
  return {
    id: `${roomId}:${assistant.id}`,
    memberId: assistant.id,
    type: 'Assistant',
    status: 'Enable',
    privilege: 'Member',
    userInfo: { id: assistant.id, name: assistant.name, avatarId: '' },
  };
}

function seedTasks(now) {
  const seeds = [
    { n: 1001, name: '確認報價單', due: now + 2 * DAY, customer: 'room-svc-active-01', contact: '服務客戶 01', unread: 2, messages: 120 },
    { n: 1002, name: '安排出貨', due: now - DAY, customer: 'room-svc-active-02', contact: '服務客戶 02', owner: AGENT_EMPLOYEE, messages: 3 },
    { n: 1003, name: '退款處理', due: now - 3 * DAY, customer: 'room-svc-active-03', contact: '服務客戶 03', done: true },
    { n: 1004, name: '舊案歸檔', customer: 'room-svc-active-04', contact: '服務客戶 04', done: true, archived: true },
    { n: 1005, name: '無名客戶的需求', due: now + 5 * DAY, customer: 'room-svc-active-05', contact: '', unread: 1 },
    { n: 1006, name: '沒有業務編號', customer: 'room-svc-active-06', contact: '服務客戶 06', noBusinessId: true },
    { n: 1007, name: '助理協作', due: now + DAY, customer: 'room-svc-active-07', contact: '服務客戶 07', assistant: true },
    { n: 1008, name: '秘書自己的任務', customer: 'room-svc-active-08', contact: '服務客戶 08', owner: AGENT_EMPLOYEE, only: AGENT_EMPLOYEE },
  ];
  return seeds.map((seed, index) => {
    const id = `task-room-${seed.n}`;
    const owner = seed.owner ?? OWNER_EMPLOYEE;
    const memberIds = seed.only ? [seed.only] : [OWNER_EMPLOYEE, AGENT_EMPLOYEE];
    const members = memberIds.map((m) => userMember(id, m, m === owner ? 'Owner' : 'Member'));
    if (seed.assistant) members.push(assistantMember(id));
    const created = now - (20 - index) * DAY;
    const messages = Array.from({ length: seed.messages ?? 0 }, (_, i) => ({
      id: `${id}-msg-${i + 1}`,
      type: 'Text',
      sourceType: 'Agent',
      senderId: i % 2 === 0 ? OWNER_EMPLOYEE : AGENT_EMPLOYEE,
      senderName: i % 2 === 0 ? people[OWNER_EMPLOYEE].name : people[AGENT_EMPLOYEE].name,
      sendTime: created + (i + 1) * 60_000,
      roomId: id,
      sequence: i + 1,
      tenantId: TENANT,
      content: { text: `${seed.name} 第 ${i + 1} 則` },
    }));
    return {
      id,
      businessId: seed.noBusinessId ? null : `BIZ-${seed.n}`,
      businessName: seed.name,
      businessDescription: `${seed.name}的說明`,
      businessStatus: seed.done ? 'Complete' : 'Progress',
      businessEndTime: seed.due ?? null,
      businessCompleteTime: seed.done ? created + DAY : null,
      ownerId: owner,
      mainRoomId: seed.customer,
      createTime: created,
      updateTime: created + (seed.messages ?? 0) * 60_000 + index,
      unreadCount: seed.unread ?? 0,
      isWarning: seed.n === 1002,
      status: seed.archived ? 'Delete' : 'Enable',
      contactInfo: { id: `contact-${seed.customer}`, name: seed.contact, avatarId: '' },
      members,
      messages,
    };
  });
}

function lastMessageOf(task) {
  const last = task.messages[task.messages.length - 1];
  return last ? { content: last.content, sourceType: last.sourceType, sendTime: last.sendTime } : null;
}

export function createTaskData({ now = Date.now } = {}) {
  let tasks = seedTasks(now());
  let nextNumber = 2001;
  let lastTime = 0;
  const stamp = () => {
    lastTime = Math.max(now(), lastTime + 1);
    return lastTime;
  };
  const byRoom = (roomId) => tasks.find((task) => task.id === roomId) ?? null;

  function touch(task) {
    task.updateTime = stamp();
    return task;
  }

  function item(task) {
    const { members: _members, messages: _messages, ...rest } = task;
    return { ...rest, lastMessage: lastMessageOf(task) };
  }

  return {
    reseed() {
      tasks = seedTasks(now());
      return { tasks: tasks.length };
    },
    get tasks() {
      return tasks;
    },
    byRoom,
    /** A task by its business id, else by its id. */
    find(id) {
      return tasks.find((task) => task.businessId === id) ?? byRoom(id);
    },
    liveMembers(task) {
      return task.members.filter((member) => member.status !== 'Delete');
    },
    isMember(task, employeeId) {
      return task.members.some((m) => m.memberId === employeeId && m.status !== 'Delete');
    },
    /** The tasks of an employee changed after refreshTime, oldest first, one page. */
    page(employeeId, refreshTime, pageSize = 500) {
      const after = Number(refreshTime) || 0;
      const changed = tasks
        .filter((task) => this.isMember(task, employeeId) && task.updateTime > after)
        .sort((a, b) => a.updateTime - b.updateTime);
      const taken = changed.slice(0, pageSize);
      return {
        items: taken.map(item),
        count: taken.length,
        refreshTime: taken.length ? taken[taken.length - 1].updateTime : after,
        hasNextPage: changed.length > taken.length,
      };
    },
    create({ name, description, endTime, mainRoomId }, ownerId) {
      const number = nextNumber++;
      const id = `task-room-${number}`;
      const t = stamp();
      const task = {
        id,
        businessId: `BIZ-${number}`,
        businessName: name ?? '',
        businessDescription: description ?? '',
        businessStatus: 'Progress',
        businessEndTime: endTime ?? null,
        businessCompleteTime: null,
        ownerId,
        mainRoomId,
        createTime: t,
        updateTime: t,
        unreadCount: 0,
        isWarning: false,
        status: 'Enable',
        contactInfo: null,
        members: [userMember(id, ownerId, 'Owner')],
        messages: [],
      };
      tasks.push(task);
      return item(task);
    },
    update(task, changes) {
      for (const [field, key] of [
        ['name', 'businessName'],
        ['description', 'businessDescription'],
        ['endTime', 'businessEndTime'],
        ['mainRoomId', 'mainRoomId'],
      ]) {
        if (changes[field] !== undefined && changes[field] !== null) task[key] = changes[field];
      }
      if (changes.status === 'Complete') {
        task.businessStatus = 'Complete';
        task.businessCompleteTime = now();
      } else if (changes.status === 'Progress') {
        task.businessStatus = 'Progress';
        task.businessCompleteTime = null;
      }
      touch(task);
    },
    touch,
    item,
    userMember,
    assistantMember,
    /** The task's chat room; unread marks and sends reach the task itself. */
    room(task) {
      const data = this;
      return {
        id: task.id,
        tenantId: TENANT,
        name: task.businessName,
        type: 'Business',
        status: task.status === 'Delete' ? 'Delete' : 'serving',
        get unreadCount() {
          return task.unreadCount;
        },
        set unreadCount(value) {
          task.unreadCount = value;
        },
        serviceNumberId: SERVICE_NUMBER,
        get updateTime() {
          return task.updateTime;
        },
        set updateTime(_value) {
          data.touch(task);
        },
        lastSequence: task.messages.length,
        businessId: task.businessId,
        ownerId: task.ownerId,
        members: this.liveMembers(task),
      };
    },
  };
}
