// The panel's access and member rules, and the employee-quota decision, as tables.
import { afterAll, beforeAll, describe, expect, it } from 'vitest';
import { createElement } from 'react';
import { isOverQuota, normalizeQuotaOverview, quotaItemOf } from './quotaOverview';
import { memberActionsFor, teamMembersOf, type TeamMember } from './members';
import { privilegeOf, viewerCanManage, viewerPrivilegeOf, type Privilege } from './privilege';
import { registerTenantManagementTab, resolveTab, visibleTabs, type TabId } from './tabs';

const ALL: TabId[] = ['settings', 'service', 'channels', 'quota', 'tags', 'extra:help', 'pexo:app'];
const unregister: Array<() => void> = [];
beforeAll(() => {
  // registered out of order: the panel's order is fixed
  for (const id of [...ALL].reverse())
    unregister.push(
      registerTenantManagementTab({ id, label: id, Content: () => createElement('p') }),
    );
});
afterAll(() => unregister.forEach((undo) => undo()));

describe('tabs by privilege', () => {
  const cases: Array<[string, Privilege | null, 'owner' | 'secretary' | null, TabId[]]> = [
    ['Owner', 'Owner', 'secretary', ALL],
    ['Manager', 'Manager', 'secretary', ALL],
    ['Common', 'Common', 'owner', ['settings', 'tags']],
    ['unknown, tenant owner', null, 'owner', ALL],
    ['unknown, no role', null, null, ALL],
    ['unknown, secretary', null, 'secretary', ['settings', 'tags']],
  ];
  it.each(cases)('%s', (_name, privilege, role, expected) => {
    const manage = viewerCanManage(privilege, role);
    expect(visibleTabs(manage).map((tab) => tab.id)).toEqual(expected);
    expect(resolveTab('quota', manage)).toBe(expected.includes('quota') ? 'quota' : 'settings');
  });

  it('falls back to the home tab for a tab without contents', () => {
    expect(resolveTab('broadcast', true)).toBe('settings');
  });
});

describe('privileges and members', () => {
  it.each([
    ['OWNER', 'Owner'],
    [' manager ', 'Manager'],
    ['Member', 'Common'],
    [null, 'Common'],
  ])('reads %s as %s', (text, expected) => expect(privilegeOf(text)).toBe(expected));

  const viewer = {
    employeeId: 'emp-me',
    employeeAccountId: 'acc-me',
    accountId: 'acc-me',
    bossServiceNumberOwnerId: 'emp-me',
  };

  it('adds the owning viewer as Owner when the snapshot lacks them and any Owner, drops removed rows, sorts', () => {
    const rows = teamMembersOf(
      [
        {
          memberId: 'c',
          accountId: 'acc-c',
          privilege: 'Common',
          employeeInfo: { name: ' 小明 ' },
        },
        { memberId: 'gone', accountId: 'acc-g', privilege: 'Manager', status: 'Removed' },
        { memberId: 'm', accountId: 'acc-m', privilege: 'manager' },
      ],
      { ...viewer, employeeName: '我' },
    );
    expect(rows.map((r) => [r.memberId, r.name, r.privilege])).toEqual([
      ['emp-me', '我', 'Owner'],
      ['m', 'acc-m', 'Manager'],
      ['c', '小明', 'Common'],
    ]);
    expect(viewerPrivilegeOf(rows, viewer)).toBe('Owner');
  });

  it('adds nobody when the viewer does not own the boss service number', () => {
    const rows = teamMembersOf([{ memberId: 'c', privilege: 'Common' }], {
      ...viewer,
      bossServiceNumberOwnerId: 'x',
    });
    expect(rows.map((r) => r.memberId)).toEqual(['c']);
    expect(viewerPrivilegeOf(rows, { ...viewer, bossServiceNumberOwnerId: 'x' })).toBe('Common');
  });

  const target = (privilege: Privilege): TeamMember => ({
    memberId: 't',
    accountId: '',
    avatarId: '',
    name: 't',
    privilege,
  });
  it.each<[Privilege, Privilege, boolean, string[]]>([
    ['Owner', 'Common', false, ['promote', 'remove']],
    ['Owner', 'Manager', false, ['demote', 'remove']],
    ['Owner', 'Owner', false, []],
    ['Owner', 'Common', true, []],
    ['Manager', 'Common', false, ['remove']],
    ['Manager', 'Manager', false, []],
    ['Manager', 'Owner', false, []],
    ['Common', 'Common', false, []],
  ])('%s on %s (self %s): %j', (viewerPrivilege, targetPrivilege, self, expected) => {
    expect(memberActionsFor(viewerPrivilege, target(targetPrivilege), self)).toEqual(expected);
  });
});

describe('employee quota', () => {
  const overviewWith = (item: Record<string, unknown>) =>
    normalizeQuotaOverview({
      authorized: true,
      items: [{ name: 'no code' }, { code: ' employee_limit ', ...item }],
    });
  it.each<[string, Record<string, unknown>, boolean]>([
    ['used below limit', { used: 2, limit: 5, remaining: 0 }, false],
    ['used at limit', { used: 5, limit: 5, remaining: 3 }, true],
    ['no limit, nothing remaining', { used: 5, remaining: 0 }, true],
    ['no limit, some remaining', { used: 5, remaining: '1' }, false],
    ['nothing known', {}, false],
  ])('%s', (_name, item, over) => {
    const overview = overviewWith(item);
    expect(overview.items).toHaveLength(1);
    const found = quotaItemOf(overview, 'EMPLOYEE_LIMIT');
    expect(found && isOverQuota(found)).toBe(over);
  });

  it('reads a missing authorisation as false', () => {
    expect(normalizeQuotaOverview({ items: [] }).authorized).toBe(false);
    expect(normalizeQuotaOverview(null)).toEqual({
      snapshotTime: null,
      authorized: false,
      items: [],
    });
  });
});
