// The transfer reminder rules as tables: which entries are kept and how they read, which service
// number a team room loads and when it may not, and when the panel opens after a load.
import { describe, expect, it } from 'vitest';
import {
  panelOpenAfterLoad,
  reminderServiceNumber,
  transferReminderOf,
  type LoadGuards,
  type ReminderSource,
} from './transferRules';

describe('transfer reminders', () => {
  it.each([
    ['no id', { roomId: 'r1' }],
    ['no room', { id: 't1' }],
    ['a blank room', { id: 't1', roomId: '  ' }],
    ['not an object', 'transfer-1'],
  ])('drops an entry with %s', (_, raw) => {
    expect(transferReminderOf(raw)).toBeNull();
  });

  it.each([
    ['must_leave', '我有事必須離席'],
    ['some_new_code', 'some_new_code'],
    ['', ''],
  ])('reads the reason %j as %j', (reason, text) => {
    expect(transferReminderOf({ id: 't1', roomId: 'r1', reason })?.reasonText).toBe(text);
  });

  it('reads times given as numbers or numeric text, and leaves others out', () => {
    expect(
      transferReminderOf({ id: 7, roomId: 'r1', createTime: '1700000000000', updateTime: 'soon' }),
    ).toMatchObject({ id: '7', createTime: 1700000000000, updateTime: null });
  });

  const guards = (patch: Partial<LoadGuards>): LoadGuards => ({
    roomServiceNumberId: null,
    currentServiceNumberId: 'sn-1',
    signInInitializing: false,
    tenantSwitchSuppressed: false,
    ...patch,
  });
  it.each([
    ['the current one for a room without its own', {}, 'sn-1'],
    ["the room's own when it is the current one", { roomServiceNumberId: 'sn-1' }, 'sn-1'],
    ['nothing when the room has another', { roomServiceNumberId: 'sn-2' }, null],
    [
      "the room's own without a current one",
      { roomServiceNumberId: 'sn-2', currentServiceNumberId: null },
      'sn-2',
    ],
    ['nothing without any', { currentServiceNumberId: null }, null],
    ['nothing while sign-in initialises', { signInInitializing: true }, null],
    ['nothing while a tenant switch holds reloads', { tenantSwitchSuppressed: true }, null],
  ] as Array<[string, Partial<LoadGuards>, string | null]>)('loads %s', (_, patch, expected) => {
    expect(reminderServiceNumber(guards(patch))).toBe(expected);
  });

  it.each([
    ['enter', 2, false, false, true],
    ['enter', 2, false, true, false],
    ['notice', 1, true, true, true],
    ['focus', 0, true, false, false],
    ['dock', 3, false, true, true],
    ['dock', 0, true, false, false],
  ] as Array<[ReminderSource, number, boolean, boolean, boolean]>)(
    'after a %s load of %i entries (open %s, closed by the user %s) the panel is open: %s',
    (source, count, panelOpen, closedByUser, expected) => {
      expect(panelOpenAfterLoad(source, count, { panelOpen, closedByUser })).toBe(expected);
    },
  );
});
