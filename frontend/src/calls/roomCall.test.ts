// The room's call: read from the room queries, kept by the room lists from call event messages,
// and whether it and its members still count.
import { describe, expect, it } from 'vitest';
import { roomFromServer } from '@/chat/chatMappers';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import { roomAfterMessage } from '@/chat/incoming/applyMessage';
import type { RoomCall } from './callTypes';
import {
  isRoomCallMemberPresent,
  isRoomCallRunning,
  readRoomCall,
  readRoomCallMember,
} from './roomCall';

const running: RoomCall = readRoomCall({ callSessionId: 'c1' })!;

describe('room call records', () => {
  it('reads a room item call; members without a member id are dropped', () => {
    const room = roomFromServer({
      id: 'r1',
      type: 'SERVICE_MEMBER',
      call: {
        callSessionId: ' c1 ',
        activeTime: 1000,
        enableRecording: true,
        version: 2,
        status: 'Active',
        calleeId: 'emp-2',
        members: [
          { memberId: 'emp-1', status: 'Joined', osType: 'pc', joinTime: 5 },
          { memberId: '  ', status: 'Joined' },
          null,
        ],
      },
    });
    expect(room?.call).toMatchObject({
      callSessionId: 'c1',
      activeTime: 1000,
      enableRecording: true,
      version: 2,
      calleeId: 'emp-2',
      endedTime: null,
      invitationId: null,
      members: [{ memberId: 'emp-1', status: 'Joined', osType: 'pc', joinTime: 5, leftTime: null }],
    });
    expect(roomFromServer({ id: 'r2', call: null })?.call).toBeNull();
    expect(roomFromServer({ id: 'r3' })?.call).toBeUndefined();
    expect(readRoomCall({ callSessionId: '' })).toBeNull();
    expect(readRoomCallMember({ status: 'Joined' })).toBeNull();
  });

  it.each([
    [{}, true],
    [{ status: ' Active ' }, true],
    [{ status: 'ENDED' }, false],
    [{ status: 'cancelled' }, false],
    [{ status: 'Timeout' }, false],
    [{ status: 'rejected' }, false],
    [{ endedTime: 5 }, false],
    [{ endedTime: '' }, true],
  ])('a call with %j is running: %s', (fields, expected) => {
    expect(isRoomCallRunning({ ...running, ...fields })).toBe(expected);
  });

  it.each([
    [{}, true],
    [{ status: 'Joined' }, true],
    [{ status: ' LEAVED ' }, false],
    [{ status: 'offline' }, false],
    [{ status: 'cancel' }, false],
    [{ leftTime: 9 }, false],
  ])('a member with %j is present: %s', (fields, expected) => {
    const member = readRoomCallMember({ memberId: 'm', ...fields })!;
    expect(isRoomCallMemberPresent(member)).toBe(expected);
  });
});

describe('the room lists keep the call from its event messages', () => {
  const room: ChatRoom = { id: 'r1', name: '團隊', roomType: 'SERVICE_MEMBER' } as ChatRoom;
  const event = (
    eventName: string,
    content: Record<string, unknown>,
    createdAt = 1234,
  ): ChatMessage =>
    ({
      id: `m-${eventName}`,
      roomId: 'r1',
      type: 'event',
      sender: 'system',
      senderName: '王小明',
      createdAt,
      event: { eventName },
      structuredContent: content,
    }) as unknown as ChatMessage;

  it('a CallCreate sets it with the message time, each end event clears it', () => {
    const started = roomAfterMessage(
      room,
      event('CallCreate', { callSessionId: 'c9', status: 'Active', invitationId: 'i1' }),
    );
    expect(started.call).toMatchObject({
      callSessionId: 'c9',
      roomId: 'r1',
      activeTime: 1234,
      status: 'Active',
      invitationId: 'i1',
      initiatorName: '王小明',
    });
    expect(isRoomCallRunning(started.call)).toBe(true);
    for (const end of ['CallEnd', 'CallCancel', 'CallTimeout']) {
      expect(roomAfterMessage(started, event(end, { callSessionId: 'c9' })).call).toBeNull();
    }
    expect(roomAfterMessage(started, event('CallReject', {})).call).toMatchObject({
      callSessionId: 'c9',
    });
    expect(roomAfterMessage(room, event('CallCreate', { status: 'Active' })).call).toBeUndefined();
  });
});
