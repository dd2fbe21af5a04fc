import { beforeEach, describe, expect, it } from 'vitest';
import { getAccountDb, getDbClient } from '@/db/dbLayer';
import { freshDataLayer } from '@/db/testSupport';
import type { FakeShell } from '@/test/fakeShell';
import { createCoalescedWriter } from './coalescedWriter';

let shell: FakeShell;
beforeEach(async () => {
  ({ shell } = await freshDataLayer());
  await getDbClient('acc-1');
});

describe('createCoalescedWriter', () => {
  it('writes what arrives together, and a failing envelope loses only its own statements', async () => {
    const write = createCoalescedWriter(async () => getAccountDb('acc-1'));
    const insert = (id: string) => ({ sql: 'INSERT INTO todos (id) VALUES (?)', params: [id] });
    const results = await Promise.allSettled([
      write([insert('a')]),
      write([insert('b'), { sql: 'INSERT INTO no_such_table VALUES (1)' }]),
      write([insert('c')]),
    ]);
    expect(results.map((r) => r.status)).toEqual(['fulfilled', 'rejected', 'fulfilled']);
    expect(shell.database!.raw('SELECT id FROM todos ORDER BY id', [], 'lumo-acc-1')).toEqual([
      { id: 'a' },
      { id: 'c' },
    ]);
  });
});
