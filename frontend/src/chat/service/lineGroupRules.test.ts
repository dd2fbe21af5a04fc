// The LINE group members panel's lists as tables: internal members and assistants from the room's
// members, the assistants still addable, and which contacts have joined as members.
import { describe, expect, it } from 'vitest';
import type { ServerRoomMember } from '@/tenant/memberOperations';
import {
  addableAssistants,
  groupAssistants,
  internalMembers,
  joinedAsMember,
  type AssistantEntry,
} from './lineGroupRules';

const member = (memberId: string, type: string, status: string): ServerRoomMember => ({
  memberId,
  type,
  status,
  userInfo: { id: memberId, name: `name-${memberId}` },
});
const members = [
  member('e1', 'User', 'Enable'),
  member('e2', 'User', 'Delete'),
  member('e3', 'User', 'Blocked'),
  member('a1', 'Assistant', 'Enable'),
  member('a2', 'Assistant', 'Delete'),
];

describe('the LINE group members', () => {
  it('lists live and deleted people, and only live assistants', () => {
    expect(internalMembers(members)).toEqual([
      { id: 'e1', name: 'name-e1', deleted: false },
      { id: 'e2', name: 'name-e2', deleted: true },
    ]);
    expect(groupAssistants(members).map((entry) => entry.id)).toEqual(['a1']);
  });

  it.each([
    ['a live member', { id: 'a1', status: 'Enable' }, false],
    ['a removed one', { id: 'a2', status: 'Enable' }, true],
    ['an active one', { id: 'a3', status: 'active' }, true],
    ['an unpaid one', { id: 'a4', status: 'Enable', paymentStatus: 'unpaid' }, false],
    ['a disabled one', { id: 'a5', status: 'Disable' }, false],
    ['one without id', { status: 'Enable' }, false],
  ] as Array<[string, AssistantEntry, boolean]>)('offers %s: %s', (_, assistant, offered) => {
    expect(addableAssistants([assistant], members)).toHaveLength(offered ? 1 : 0);
  });

  it.each([
    ['member', true],
    ['line', true],
    ['independent', false],
    ['Independent', false],
    ['', false],
    [null, false],
  ])('a contact of type %j has joined: %s', (type, joined) => {
    expect(joinedAsMember(type)).toBe(joined);
  });
});
