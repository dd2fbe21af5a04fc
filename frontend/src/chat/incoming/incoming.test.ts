// Incoming messages against the in-process dev platform, signed in as the demo secretary: what
// each message announces (sounds, desktop notifications), reads (ReadMessage) and counts.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { writeDesktopSettings } from '@/settings/desktopSettings';
import { writeNotificationSettings } from '@/settings/notificationSettings';
import { waitFor as until } from '@/realtime/testSupport';
import { tenantApi } from '@/auth/authApi';
import { useTenantStore } from '@/tenant/tenantStore';
import { control, requestsOf } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { chatRepository } from '../chatRepository';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import type { ChatMessage } from '../chatTypes';
import {
  createNotificationSoundService,
  setNotificationSoundServiceForTests,
} from '../sound/notificationSoundService';
import { soundById } from '../sound/notificationSounds';
import { signedInSecretary } from '../testSupport';
import {
  getFirstUnreadMessageId,
  installIncomingPipeline,
  markRoomAsRead,
  uninstallIncomingPipeline,
  whenIncomingIdle,
} from './index';
import { mainWindowState } from './mainWindowState';
import { useWindowStore } from '../stores/windowStore';
import { useRoomListStore } from '../stores/roomListStore';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';

const platform = withDevPlatform();
const ROOM = 'room-svc-active-05';
const OTHER = 'room-svc-active-07';

let shell: FakeShell;
let played: string[];
let visibility: DocumentVisibilityState;

function fakeAudio(src: string): HTMLAudioElement {
  const audio = document.createElement('audio');
  audio.src = src;
  audio.load = () => undefined;
  audio.play = async () => {
    played.push(src);
  };
  return audio;
}

let sequence = 100;
const text = (fields: Record<string, unknown> = {}) => ({
  id: `in-${(sequence += 1)}`,
  roomId: ROOM,
  type: 'Text',
  sourceType: 'Customer',
  senderId: 'contact-x',
  senderName: '客戶',
  sendTime: Date.now() + sequence,
  sequence,
  content: { text: '  你好  ' },
  ...fields,
});

async function push(message: Record<string, unknown>): Promise<void> {
  await chatRepository().delivery!.handleEnvelope({
    name: 'Lumo.Message',
    code: 'Message',
    event: 'Create',
    tenantId: 'tenant-demo',
    content: { message },
  });
}

/** Everything the messages pushed so far started (sounds, notifications, reads) has ended. */
const settle = () => whenIncomingIdle();
const reads = async () => (await requestsOf(platform(), 'ReadMessage')).length;
const notifications = () =>
  shell.commandCalls('show_message_notification').map((call) => call.args?.payload);
const unreadOf = (roomId: string) =>
  useRoomListStore.getState().roomSnapshotsById[roomId]?.unreadCount;

type Hidden = boolean | 'unanswered';

async function start(hidden: Hidden = false): Promise<void> {
  shell = await signedInSecretary(platform());
  shell.on('get_main_window_taskbar_hidden_state', () =>
    hidden === 'unanswered' ? new Promise(() => undefined) : { hidden },
  );
  shell.on('show_message_notification', () => null);
  resetChatStores();
  installIncomingPipeline();
  await loadRooms();
  await whenChatIdle();
  // the shell's first answer about the main window decides how the first message is announced
  if (hidden !== 'unanswered') await until(() => mainWindowState() !== 'pending');
  await control(platform(), 'requests', 'DELETE');
}

beforeEach(() => {
  played = [];
  visibility = 'visible';
  Object.defineProperty(document, 'visibilityState', {
    configurable: true,
    get: () => visibility,
  });
  setNotificationSoundServiceForTests(
    createNotificationSoundService({
      createAudio: fakeAudio,
      sourceOf: async (id) => soundById(id).asset ?? id,
    }),
  );
});

afterEach(() => {
  uninstallIncomingPipeline();
  resetChatStores();
  setNotificationSoundServiceForTests(null);
});

const lookAt = (roomId: string | null, open: string[] = roomId ? [roomId] : []) =>
  useWindowStore.setState({ openRoomIds: open, activeRoomId: roomId });

interface Row {
  name: string;
  hidden?: Hidden;
  active?: string | null;
  pageHidden?: boolean;
  sound?: boolean;
  soundId?: string;
  system?: boolean;
  message?: Record<string, unknown>;
  expect: { sounds: string[]; notified: boolean; reads: number; unread?: number };
}

describe('the incoming pipeline', { timeout: 60000 }, () => {
  const rows: Row[] = [
    {
      name: 'a customer message in another room, window visible',
      active: OTHER,
      expect: { sounds: ['01_s'], notified: false, reads: 0, unread: 1 },
    },
    {
      name: 'a customer message in the active room is read, silently',
      active: ROOM,
      expect: { sounds: [], notified: false, reads: 1 },
    },
    {
      name: 'window hidden: sound and a desktop notification, no read',
      hidden: true,
      active: ROOM,
      soundId: 'system-3',
      expect: { sounds: ['03_s'], notified: true, reads: 0 },
    },
    {
      name: 'window hidden, system notifications off: nothing, the count still grows',
      hidden: true,
      system: false,
      expect: { sounds: [], notified: false, reads: 0, unread: 1 },
    },
    {
      name: 'message sound off: no sound',
      sound: false,
      expect: { sounds: [], notified: false, reads: 0, unread: 1 },
    },
    {
      name: 'the active room while another application is in front is not read',
      active: ROOM,
      pageHidden: true,
      expect: { sounds: [], notified: false, reads: 0 },
    },
    {
      name: 'an own message announces nothing and clears the count',
      message: { isMine: true },
      expect: { sounds: [], notified: false, reads: 0, unread: 0 },
    },
    {
      name: 'an event announces nothing',
      hidden: true,
      message: { type: 'Event', content: { eventName: 'AgentActive' } },
      expect: { sounds: [], notified: false, reads: 0 },
    },
  ];

  it.each(rows)('$name', async (row) => {
    await start(row.hidden ?? false);
    writeNotificationSettings({
      messageSoundEnabled: row.sound ?? true,
      messageSoundId: row.soundId ?? 'system-1',
    });
    writeDesktopSettings({ systemNotificationEnabled: row.system ?? true });
    lookAt(row.active ?? null);
    visibility = row.pageHidden ? 'hidden' : 'visible';
    const message = text(row.message);
    await push(message);
    await settle();
    expect(played.map((src) => src.match(/\/(\d+_s)\.mp3/)?.[1])).toEqual(row.expect.sounds);
    expect(notifications()).toEqual(
      row.expect.notified
        ? [{ title: '新消息', body: '你好', roomId: ROOM, messageId: message.id }]
        : [],
    );
    expect(await reads()).toBe(row.expect.reads);
    if (row.expect.unread !== undefined) expect(unreadOf(ROOM)).toBe(row.expect.unread);
  });

  it('notifies "你有一則新消息" for a message without text', async () => {
    await start(true);
    await push(text({ type: 'Image', content: { url: 'https://example.test/a.png' } }));
    await settle();
    expect(notifications()).toMatchObject([{ title: '新消息', body: '你有一則新消息' }]);
  });

  it('queues the read while the window state is unknown and reads once it is known', async () => {
    await start('unanswered');
    lookAt(ROOM);
    await push(text());
    await settle();
    expect(await reads()).toBe(0);
    shell.emit('main-window-taskbar-hidden-changed', { hidden: false });
    await until(async () => (await reads()) === 1);
  });

  it('reads once more after two messages that came during a read, with the newer one', async () => {
    await start();
    lookAt(ROOM);
    await control(platform(), 'failures', 'POST', {
      kind: 'slow',
      operationName: 'ReadMessage',
      delayMs: 300,
      times: 1,
    });
    await push(text());
    const newer = text({ sequence: 500 });
    const older = text({ sequence: 400 });
    await push(newer);
    await push(older);
    await settle();
    expect(await reads()).toBe(2);
    expect(useRoomListStore.getState().roomSnapshotsById[ROOM]?.lastReadMessageId).toBe(newer.id);
  });

  it('files a task room its business room messages', async () => {
    await start(true);
    const task = useRoomListStore.getState().roomSnapshotsById[OTHER]!;
    useRoomListStore.setState({
      roomSnapshotsById: {
        ...useRoomListStore.getState().roomSnapshotsById,
        'room-task-1': { ...task, id: 'room-task-1', roomType: 'BUSINESS', businessId: 'biz-1' },
      },
    });
    useWindowStore.setState({ openRoomIds: ['room-task-1'], activeRoomId: 'room-task-1' });
    await push(text({ roomId: 'biz-1' }));
    await settle();
    expect(notifications()).toMatchObject([{ roomId: 'room-task-1' }]);
    expect(await reads()).toBe(0);
  });
});

describe('reading a room', { timeout: 60000 }, () => {
  it('sends one request for two calls and clears every copy', async () => {
    await start();
    const first = markRoomAsRead('room-svc-active-04');
    const second = markRoomAsRead('room-svc-active-04');
    await Promise.all([first, second]);
    expect(await reads()).toBe(1);
    expect(unreadOf('room-svc-active-04')).toBe(0);
    expect(
      shell.database!.raw(
        "SELECT unread_count FROM chat_rooms WHERE id = 'room-svc-active-04'",
        [],
        'lumo-acc-demo-agent',
      ),
    ).toEqual([{ unread_count: 0 }]);
  });

  it('keeps the count when the read fails', async () => {
    await start();
    await control(platform(), 'failures', 'POST', {
      kind: 'errors',
      operationName: 'ReadMessage',
      times: 1,
    });
    await expect(markRoomAsRead('room-svc-active-04')).rejects.toThrow();
    expect(unreadOf('room-svc-active-04')).toBe(4);
    await markRoomAsRead('room-svc-active-04');
    expect(unreadOf('room-svc-active-04')).toBe(0);
  });

  it('publishes the messages tab unread and the account badge after a read', async () => {
    await start();
    shell.on('update_unread_count', () => null);
    // the platform counts two unread messages in the room, the page still three in the tenant
    await control(platform(), 'chat/room', 'PATCH', {
      roomId: 'room-svc-active-04',
      fields: { unreadCount: 2 },
    });
    const tenants = useTenantStore.getState();
    tenants.setTenantContext({
      ...tenants.context!,
      tenants: tenants.context!.tenants.map((t) => ({ ...t, unreadCount: 3 })),
    });
    const seen: Array<{ unreadCount: number }> = [];
    const listen = (event: Event) => seen.push((event as CustomEvent).detail);
    window.addEventListener('lumo:sidebar-unread-updated', listen);
    await markRoomAsRead('room-svc-active-04');
    await until(() => seen.length > 0);
    window.removeEventListener('lumo:sidebar-unread-updated', listen);
    expect(seen[0]).toMatchObject({ tenantId: 'tenant-demo', navId: 'messages' });
    // the tenant's count is the platform's again, and the badge follows it
    const summary = await tenantApi().getTenantUnreadSummary({
      tenantId: 'tenant-demo',
      serviceNumberId: 'sn-demo-boss',
    });
    const tenant = useTenantStore.getState().context!.tenants.find((t) => t.id === 'tenant-demo');
    expect(tenant?.unreadCount).toBe(summary!.tenantUnreadCount);
    await until(() => shell.commandCalls('update_unread_count').length > 0);
    const total = useTenantStore
      .getState()
      .context!.tenants.reduce((sum, t) => sum + (t.unreadCount ?? 0), 0);
    expect(shell.commandCalls('update_unread_count').at(-1)?.args).toEqual({ unreadCount: total });
  });

  it.each<[string, string | undefined, string | null]>([
    ['after the boundary', 'm1', 'm2'],
    ['the boundary is the last message', 'm3', null],
    ['an unknown boundary', 'mx', null],
    ['no boundary', undefined, null],
  ])('first unread message: %s', async (_name, lastRead, expected) => {
    const state = useRoomListStore.getState();
    const message = (id: string, at: number): ChatMessage => ({
      id,
      roomId: ROOM,
      sender: 'customer',
      type: 'text',
      text: id,
      createdAt: at,
      status: 'sent',
    });
    useRoomListStore.setState({
      roomSnapshotsById: {
        ...state.roomSnapshotsById,
        [ROOM]: { id: ROOM, roomType: 'SERVICES', status: 'serving', lastReadMessageId: lastRead },
      },
    });
    useRoomMessagesStore.setState({
      messagesByRoom: { [ROOM]: [message('m1', 1), message('m2', 2), message('m3', 3)] },
    });
    expect(getFirstUnreadMessageId(ROOM)).toBe(expected);
  });
});

describe('a notification click', { timeout: 60000 }, () => {
  it('opens the room on the messages view, highlights the message and reads it; a blank room is ignored', async () => {
    await start();
    // the user was on the memos
    location.hash = '#/todos';
    shell.emit('message-notification-click', { roomId: '  ' });
    expect(location.hash).toBe('#/todos');
    shell.emit('message-notification-click', {
      roomId: 'room-svc-active-04',
      messageId: 'msg-9',
    });
    await until(async () => (await reads()) === 1, 5000);
    const windows = useWindowStore.getState();
    expect(windows.openRoomIds).toEqual(['room-svc-active-04']);
    expect(windows.activeRoomId).toBe('room-svc-active-04');
    expect(windows.highlightedMessageByRoom['room-svc-active-04']).toBe('msg-9');
    expect(
      useRoomMessagesStore.getState().messagesByRoom['room-svc-active-04']?.length,
    ).toBeGreaterThan(0);
    expect(location.hash).toBe('#/messages');
  });
});

describe('what an event leaves on its room', { timeout: 60000 }, () => {
  it('a handover the user sent keeps the preview; a stop moves the room to the processed list', async () => {
    await start();
    const before = useRoomListStore.getState().roomSnapshotsById[ROOM]!;
    await push(
      text({
        type: 'Event',
        senderId: 'emp-demo-agent',
        content: { eventName: 'TransferStart', sponsorId: 'emp-demo-agent', reason: 'busy' },
      }),
    );
    await settle();
    const after = useRoomListStore.getState().roomSnapshotsById[ROOM]!;
    expect(after.lastMessage).toBe(before.lastMessage);
    expect(after).toMatchObject({ isTransfer: true, sponsorId: 'emp-demo-agent' });

    await push(text({ type: 'Event', content: { eventName: 'AgentStop' } }));
    await settle();
    const state = useRoomListStore.getState();
    expect(state.roomSnapshotsById[ROOM]).toMatchObject({
      status: 'completed',
      sessionStatus: 'AgentStop',
    });
    expect(state.rooms.some((room) => room.id === ROOM)).toBe(true);
  });
});
