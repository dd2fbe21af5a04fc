// The account's session on its own: which parts a change of account or tenant drops, in which
// order, and what a guard taken under a session answers after it ended.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import {
  ALL_ENDS,
  currentAccountSession,
  endSession,
  enterSession,
  registerSessionPart,
  renewSession,
  resetAccountSessionForTests,
  sessionGuard,
  type SessionEnd,
  type SessionScope,
} from './accountSession';

const A1: SessionScope = { accountId: 'acc-a', tenantId: 'tenant-1' };
const A2: SessionScope = { accountId: 'acc-a', tenantId: 'tenant-2' };
const B1: SessionScope = { accountId: 'acc-b', tenantId: 'tenant-1' };

let drops: string[] = [];
let unregister: Array<() => void> = [];

function part(name: string, ends: readonly SessionEnd[]): void {
  unregister.push(
    registerSessionPart({ name, ends, drop: (end) => void drops.push(`${name}:${end}`) }),
  );
}

beforeEach(() => {
  resetAccountSessionForTests();
  drops = [];
  part('every end', ALL_ENDS);
  part('account only', ['sign-out']);
});

afterEach(() => {
  unregister.forEach((stop) => stop());
  unregister = [];
});

describe('changing the session', () => {
  it.each<[string, SessionScope, (scope: SessionScope) => unknown, string[]]>([
    ['the same scope entered again keeps it', A1, enterSession, []],
    ['another tenant entered', A2, enterSession, ['every end:tenant-switch']],
    ['another account entered', B1, enterSession, ['account only:sign-out', 'every end:sign-out']],
    ['the same scope committed again', A1, renewSession, ['every end:renewal']],
    ['another tenant committed', A2, renewSession, ['every end:tenant-switch']],
    [
      'another account committed',
      B1,
      renewSession,
      ['account only:sign-out', 'every end:sign-out'],
    ],
  ])('%s: drops %j', (_name, next, change, expected) => {
    const first = enterSession(A1);
    drops = [];
    change(next);
    expect(drops).toEqual(expected);
    const now = currentAccountSession();
    expect(now).toMatchObject(next);
    expect(first.isCurrent()).toBe(expected.length === 0);
    expect(first.signal.aborted).toBe(expected.length > 0);
  });

  it('drops the parts in the reverse order of their registration, also when one fails', () => {
    unregister.push(
      registerSessionPart({
        name: 'failing',
        ends: ['sign-out'],
        drop: () => {
          throw new Error('cannot drop');
        },
      }),
    );
    part('last registered', ['sign-out']);
    enterSession(A1);
    endSession('sign-out');
    expect(drops).toEqual([
      'last registered:sign-out',
      'account only:sign-out',
      'every end:sign-out',
    ]);
    expect(currentAccountSession()).toBeNull();
  });

  it('a part taken back is not dropped any more', () => {
    unregister.shift()?.();
    endSession('sign-out');
    expect(drops).toEqual(['account only:sign-out']);
  });
});

describe('a guard of asynchronous work', () => {
  it.each<[string, readonly SessionEnd[] | undefined, () => void, boolean]>([
    ['holds while the session stays', undefined, () => enterSession(A1), true],
    ['holds over a renewal by default', undefined, () => renewSession(A1), true],
    ['fails after a renewal when asked to', ALL_ENDS, () => renewSession(A1), false],
    ['fails after a tenant switch', undefined, () => enterSession(A2), false],
    ['fails after a sign-out', undefined, () => endSession('sign-out'), false],
    ['fails after another account signed in', undefined, () => enterSession(B1), false],
  ])('%s', (_name, ends, change, holds) => {
    enterSession(A1);
    const stillCurrent = sessionGuard(ends);
    change();
    expect(stillCurrent()).toBe(holds);
  });

  it('stays failed when the same account and tenant sign in again', () => {
    enterSession(A1);
    const stillCurrent = sessionGuard();
    endSession('sign-out');
    enterSession(A1);
    expect(stillCurrent()).toBe(false);
  });
});
