// Which offers the toast shows and how it words them.
import { describe, expect, it } from 'vitest';
import type { IncomingCallNotice } from '../callTypes';
import { offersCall, offerView } from './incomingCallOffer';

const offer = (fields: Partial<IncomingCallNotice> = {}): IncomingCallNotice => ({
  callSessionId: 'c1',
  roomId: 'r1',
  initiatorName: '阿明',
  ...fields,
});

describe('offers', () => {
  it.each([
    ['a room the user looks at', offer(), { watchedRoomIds: ['r1'] }, false],
    [
      'a customer room for another callee',
      offer({ roomType: 'SERVICES', calleeId: 'u2' }),
      {},
      false,
    ],
    [
      'a customer room known from the lists',
      offer({ calleeId: 'u2' }),
      { room: { roomId: 'r1', roomType: 'SERVICES' } },
      false,
    ],
    ['a customer room for me', offer({ roomType: 'SERVICES', calleeId: ' u1 ' }), {}, true],
    ['a customer room without callee', offer({ roomType: 'SERVICES' }), {}, true],
    [
      'a customer room while no own id is known',
      offer({ roomType: 'SERVICES', calleeId: 'u2' }),
      { currentUserIds: [] },
      true,
    ],
    [
      'a team room for another callee',
      offer({ roomType: 'SERVICE_MEMBER', calleeId: 'u2' }),
      {},
      true,
    ],
  ])('%s: %s', (_name, notice, context, shown) => {
    expect(offersCall(notice, { watchedRoomIds: [], currentUserIds: ['u1'], ...context })).toBe(
      shown,
    );
  });

  it.each([
    [
      'team room: the caller',
      offer({ roomType: 'SERVICE_MEMBER' }),
      { roomId: 'r1', roomName: '團隊聊天室' },
      '阿明正在語音通話',
      true,
    ],
    [
      'LINE group known as such',
      offer(),
      { roomId: 'r1', roomType: 'LINE_GROUP', roomName: '群組' },
      '阿明正在語音通話',
      true,
    ],
    [
      'customer room: its name',
      offer({ roomType: 'SERVICES', participantCount: 2 }),
      { roomId: 'r1', roomName: ' 王先生 ' },
      '王先生等2人正在語音通話',
      false,
    ],
    [
      'unknown room: the caller',
      offer({ creatorName: '老闆' }),
      undefined,
      '老闆正在語音通話',
      false,
    ],
  ])('%s', (_name, notice, room, text, joinsGroup) => {
    expect(offerView(notice, room)).toEqual({ text, joinsGroup });
    expect(offerView(notice, room, { tenantId: 't', tenantName: '示範' }).text).toBe(
      `示範 · ${text}`,
    );
  });
});
