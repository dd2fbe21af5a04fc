import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { requestsOf } from '@/test/devPlatformShell';
import { chatRepository } from '../chatRepository';
import { knownRoom, useRoomListStore } from '../stores/roomListStore';
import { loadRooms } from '../roomList/roomLoading';
import { refreshRoom } from '../roomList/roomUpdates';
import { resetChatStores } from '../roomList/scopeReset';
import { whenChatIdle } from '../roomList/chatBackground';
import { installServiceFlow } from '../service/installService';
import { resetIdentities } from '../service/identityStore';
import { sendMessage } from '../sending/sendMessage';
import type { ChatMessage } from '../chatTypes';
import { setRoomOpener } from '../sending/roomOpener';
import { findRoomMessage, putRoomMessage } from '../stores/roomMessagesStore';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { deleteFailedMessage, recallChatMessage } from './basicActions';
import { readForwardHistory } from './forwardHistory';
import { forwardMessageTo } from './forwardMessage';

const ROOMS = ['room-svc-active-02', 'room-demo-members'];

describe('forwarding and recalling through the chat facade', () => {
  const getPlatform = withDevPlatform();
  let opened: string[] = [];
  let shell: Awaited<ReturnType<typeof signedInSecretary>>;

  beforeEach(async () => {
    shell = await signedInSecretary(getPlatform());
    resetChatStores();
    await loadRooms();
    await whenChatIdle();
    opened = [];
    setRoomOpener((roomId) => {
      opened.push(roomId);
    });
  }, 30000);

  afterEach(() => setRoomOpener(null));

  const image: ChatMessage = {
    id: 'msg-image-1',
    roomId: 'room-svc-both',
    sender: 'customer',
    type: 'image',
    text: '',
    createdAt: 1,
    status: 'delivered',
    attachment: {
      fileId: 'file-abc',
      fileKey: 'key-abc',
      bucketName: 'bucket',
      width: 10,
      height: 5,
    },
  };

  it('sends the image file id to each of two rooms and records both', async () => {
    const outcome = await forwardMessageTo(
      image,
      ROOMS.map((id) => ({ id, type: 'chatroom' as const, roomId: id })),
    );
    expect(outcome).toBe('sent');
    const sends = await requestsOf(getPlatform(), 'SendMessage');
    expect(sends).toHaveLength(2);
    const bodies = sends.map((entry) => JSON.stringify(entry.variables));
    expect(bodies.every((body) => body.includes('file-abc'))).toBe(true);
    expect(
      sends.map((entry) => (entry.variables?.request as { roomId?: string })?.roomId).sort(),
    ).toEqual([...ROOMS].sort());
    expect(
      readForwardHistory()
        .map((entry) => entry.targetId)
        .sort(),
    ).toEqual([...ROOMS].sort());
    expect(opened).toEqual([]);
  });

  it('claims an unclaimed customer room first and forwards into it with the identity tag, and a colleague’s room unclaimed', async () => {
    const WAITING = 'room-svc-active-03';
    resetIdentities();
    const uninstall = installServiceFlow();
    try {
      await refreshRoom(WAITING);
      expect(knownRoom(WAITING)?.sessionStatus).toBe('DistributeActive');
      const text: ChatMessage = { ...image, id: 'msg-text-1', type: 'text', text: '轉給您參考' };
      delete text.attachment;
      const target = { id: WAITING, type: 'chatroom' as const, roomId: WAITING };
      expect(await forwardMessageTo(text, [target])).toBe('sent');

      const log = await requestsOf(getPlatform());
      const at = (name: string) => log.findIndex((entry) => entry.operationName === name);
      const request = (name: string) =>
        log[at(name)]?.variables?.request as Record<string, unknown> | undefined;
      expect(at('AgentStart')).toBeGreaterThan(-1);
      expect(at('AgentStart')).toBeLessThan(at('SendMessage'));
      expect(request('AgentStart')).toMatchObject({ roomId: WAITING });
      expect(request('SendMessage')).toMatchObject({
        roomId: WAITING,
        tag: { type: 'ServiceIdentity', name: '示範助理', id: 'assistant-demo-1' },
      });
      expect(knownRoom(WAITING)).toMatchObject({
        sessionStatus: 'AgentActive',
        agentId: 'emp-demo-agent',
      });
      expect(
        shell.database!.raw(
          'SELECT session_status, agent_id FROM chat_rooms WHERE id = ?',
          [WAITING],
          SECRETARY_DB,
        )[0],
      ).toMatchObject({ session_status: 'AgentActive', agent_id: 'emp-demo-agent' });
      expect(opened).toEqual([WAITING]);

      // a room a colleague serves gets its copy without a takeover or a question
      const COLLEAGUES = 'room-svc-active-02';
      await refreshRoom(COLLEAGUES);
      const other = { id: COLLEAGUES, type: 'chatroom' as const, roomId: COLLEAGUES };
      expect(await forwardMessageTo(text, [other])).toBe('sent');
      const after = await requestsOf(getPlatform());
      expect(after.filter((entry) => entry.operationName === 'TransferMake')).toEqual([]);
      expect(
        after
          .filter((entry) => entry.operationName === 'SendMessage')
          .map((entry) => (entry.variables?.request as { roomId?: string }).roomId),
      ).toEqual([WAITING, COLLEAGUES]);
      expect(knownRoom(COLLEAGUES)?.agentId).toBe('emp-demo-owner');
    } finally {
      uninstall();
    }
  });

  it('opens the one target room and sends nothing for a location', async () => {
    await forwardMessageTo(image, [{ id: ROOMS[0]!, type: 'chatroom', roomId: ROOMS[0]! }]);
    expect(opened).toEqual([ROOMS[0]]);
    const location = {
      ...image,
      id: 'loc',
      type: 'location' as const,
      attachment: undefined,
      location: { title: 'x' },
    };
    expect(
      await forwardMessageTo(location, [{ id: ROOMS[1]!, type: 'chatroom', roomId: ROOMS[1]! }]),
    ).toBe('notForwardable');
    expect(await requestsOf(getPlatform(), 'SendMessage')).toHaveLength(1);
  });

  it('recalls an own text: the server retracts it and the list shows 已收回', async () => {
    const sent = await chatRepository().sendMessage({
      roomId: ROOMS[0]!,
      type: 'text',
      text: 'to recall',
    });
    putRoomMessage(sent);
    expect(await recallChatMessage(sent)).toBe(true);
    expect(await requestsOf(getPlatform(), 'RetractMessage')).toHaveLength(1);
    expect(findRoomMessage(ROOMS[0]!, sent.id)).toMatchObject({ type: 'recall', text: '已收回' });
    expect(findRoomMessage(ROOMS[0]!, sent.id)?.attachment).toBeUndefined();
  });

  it("shows 已收回 in the list when the recalled message was the room's last", async () => {
    const sent = (await sendMessage({ roomId: ROOMS[1]!, type: 'text', text: 'last one' }))!;
    const preview = () => useRoomListStore.getState().roomSnapshotsById[ROOMS[1]!]?.lastMessage;
    expect(preview()).toContain('last one');
    expect(await recallChatMessage(sent)).toBe(true);
    expect(preview()).toBe('已收回');
    const [row] = await shell.database!.raw(
      'SELECT last_message FROM chat_rooms WHERE id = ?',
      [ROOMS[1]!],
      SECRETARY_DB,
    );
    expect(row).toEqual({ last_message: '已收回' });
  });

  it('drops a local failed copy at once and hides a stored one only after confirmation', async () => {
    const local: ChatMessage = { ...image, id: 'local-x-1', roomId: ROOMS[0]!, status: 'failed' };
    putRoomMessage(local);
    const never = () => Promise.reject(new Error('not asked'));
    expect(await deleteFailedMessage(local, never)).toBe(true);
    expect(findRoomMessage(ROOMS[0]!, local.id)).toBeUndefined();

    const sent = await chatRepository().sendMessage({
      roomId: ROOMS[0]!,
      type: 'text',
      text: 'to hide',
    });
    putRoomMessage(sent);
    const asked: string[] = [];
    expect(await deleteFailedMessage(sent, async (texts) => (asked.push(texts.body), false))).toBe(
      false,
    );
    expect(findRoomMessage(ROOMS[0]!, sent.id)).toBeDefined();
    expect(await deleteFailedMessage(sent, async () => true)).toBe(true);
    expect(asked).toEqual(['刪除後僅在本地隱藏，是否繼續？']);
    expect(findRoomMessage(ROOMS[0]!, sent.id)).toBeUndefined();
    const rows = await shell.database!.raw(
      'SELECT is_deleted FROM messages WHERE id = ?',
      [sent.id],
      SECRETARY_DB,
    );
    expect(rows).toEqual([{ is_deleted: 1 }]);
  });
});
