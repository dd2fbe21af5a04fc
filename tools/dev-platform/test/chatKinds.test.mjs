import { describe, it } from 'node:test';
import assert from 'node:assert/strict';
import { createChatData } from '../src/chatData.mjs';
import { HOSTILE_TEXTS, KINDS_ROOM, MERGED_ROOM, TEAM_ROOM } from '../src/chatKinds.mjs';

describe('message kind fixtures', () => {
  it('are left out of the default seed and added by a reseed', () => {
    const chat = createChatData();
    assert.equal(chat.roomById(KINDS_ROOM), null);
    assert.equal(chat.roomById(TEAM_ROOM).members, undefined);
    chat.reseed({ kinds: true });
    assert.equal(chat.roomById(MERGED_ROOM).mergeTargetRoomId, KINDS_ROOM);
    const statuses = chat.roomById(TEAM_ROOM).members.map((m) => [m.type, m.status]);
    assert.deepEqual(statuses.slice(2), [
      ['User', 'Disable'],
      ['Assistant', 'Enable'],
    ]);
  });

  it('hold every kind over several days, in sequence and time order', () => {
    const chat = createChatData();
    chat.reseed({ kinds: true });
    const list = chat.messagesOf(KINDS_ROOM);
    const types = new Set(list.map((m) => m.type));
    for (const type of [
      'Text',
      'Image',
      'Video',
      'Voice',
      'File',
      'Sticker',
      'Template',
      'Location',
      'Event',
      'Process',
    ])
      assert.ok(types.has(type), type);
    const days = new Set(list.map((m) => new Date(m.sendTime).toISOString().slice(0, 10)));
    assert.equal(days.size, 4);
    list.forEach((m, i) => {
      assert.equal(m.sequence, i + 1);
      if (i > 0) assert.ok(m.sendTime > list[i - 1].sendTime);
    });
    assert.deepEqual(
      list.filter((m) => m.processCard).map((m) => m.processCard.status),
      ['Start', 'Make'],
    );
    for (const text of HOSTILE_TEXTS) assert.ok(list.some((m) => m.content?.text === text));
    const room = chat.roomById(KINDS_ROOM);
    assert.equal(room.lastSequence, list.length);
    const roomMember = room.members.find((m) => m.type === 'Room');
    assert.ok(roomMember.lastReceivedSequence > roomMember.lastReadSequence);
  });
});
