// Shared set-up of the data-layer tests: the fake shell with its schema databases, a session
// access naming the signed-in account, and one row in every table of the schema.
import { registerSessionAccess } from '@/api/sessionAccess';
import { installFakeShell, type FakeShell } from '@/test/fakeShell';
import { resetDbLayerForTests } from './dbLayer';
import { scanSchemaTables } from './schemaScript';
import { resetSessionDataLayerForTests } from './sessionDataLayer';

export interface SignedIn {
  accountId: string | null;
  token: string | null;
}

/** A fresh layer over a fake shell; `signedIn` is what the auth store would hold. */
export async function freshDataLayer(): Promise<{ shell: FakeShell; signedIn: SignedIn }> {
  resetDbLayerForTests();
  resetSessionDataLayerForTests();
  const signedIn: SignedIn = { accountId: null, token: null };
  registerSessionAccess({
    getToken: () => signedIn.token,
    isAuthenticated: () => signedIn.token !== null,
    getAccountId: () => signedIn.accountId,
    getTenantId: () => null,
    getOnlineId: () => null,
    getSessionTenantId: () => null,
    logout: () => {
      signedIn.accountId = null;
      signedIn.token = null;
    },
  });
  const shell = await installFakeShell({ database: true });
  return { shell, signedIn };
}

/** An INSERT of one row into `table` with a value in every column. */
export function seedRowStatement(table: string, seed = 1): { sql: string; params: unknown[] } {
  const schema = scanSchemaTables().find((entry) => entry.name === table);
  if (!schema) throw new Error(`no table ${table}`);
  const { columns } = schema;
  return {
    sql: `INSERT INTO ${table} (${columns.map((c) => c.name).join(', ')}) VALUES (${columns.map(() => '?').join(', ')})`,
    params: columns.map((column) =>
      /^(INTEGER|REAL)/.test(column.definition) ? seed : `v${seed}`,
    ),
  };
}
