// Writes of envelopes that arrive together go to the database in one batch. When that batch
// fails, each envelope's statements are applied alone, so one bad envelope loses only its own.
import type { DbClient, DbStatement } from '@/db/dbTypes';

interface Pending {
  statements: readonly DbStatement[];
  resolve(): void;
  reject(error: unknown): void;
}

export type StatementWriter = (statements: readonly DbStatement[]) => Promise<void>;

export function createCoalescedWriter(db: () => Promise<DbClient>): StatementWriter {
  let pending: Pending[] = [];
  let chain: Promise<void> = Promise.resolve();
  let scheduled = false;

  async function flush(): Promise<void> {
    scheduled = false;
    const group = pending;
    pending = [];
    if (group.length === 0) return;
    const client = await db();
    try {
      await client.executeBatch(group.flatMap((entry) => entry.statements));
      for (const entry of group) entry.resolve();
    } catch {
      for (const entry of group) {
        try {
          await client.executeBatch(entry.statements);
          entry.resolve();
        } catch (error) {
          entry.reject(error);
        }
      }
    }
  }

  return (statements) =>
    new Promise<void>((resolve, reject) => {
      pending.push({ statements, resolve, reject });
      if (scheduled) return;
      scheduled = true;
      setTimeout(() => {
        chain = chain.then(flush, flush);
      }, 0);
    });
}
