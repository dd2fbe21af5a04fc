// The label catalogue, label binding and VIP streams of the customer synchronisation: pages from
// each scope's cursor through the incremental loop.
import type { DbClient, DbStatement } from '@/db/dbTypes';
import { bindingFrom, itemsOf, labelFrom, vipFrom } from '@/crm/crmMappers';
import { bindingItemStatements, labelItemStatements, vipItemStatements } from '@/crm/crmRows';
import type { RawPage, RemoteCrmClient } from '@/crm/remoteCrm';
import { runIncremental, type IncrementalOutcome } from './incrementalLoop';
import { cursorStatement, readCursor } from './valueRules';

export interface CrmStreamScope {
  tenantId: string;
  serviceNumberId: string;
}

export const labelCatalogCursorKey = (scope: CrmStreamScope) =>
  `crm.labelCatalog.refreshTime.${scope.tenantId}.${scope.serviceNumberId}`;
export const labelBindingCursorKey = (scope: CrmStreamScope) =>
  `crm.labelBinding.refreshTime.${scope.tenantId}.${scope.serviceNumberId}`;
export const vipCursorKey = (scope: CrmStreamScope) =>
  `crm.vip.refreshTime.${scope.tenantId}.${scope.serviceNumberId}`;

export interface CrmStreamOptions {
  forceResync?: boolean;
  onWritten?: () => void;
  now?: () => number;
}

interface StreamKind {
  name: string;
  key(scope: CrmStreamScope): string;
  fetch(remote: RemoteCrmClient, sn: string, refreshTime: number): Promise<RawPage>;
  statements(page: RawPage, scope: CrmStreamScope, now: number): DbStatement[];
}

const KINDS = {
  labels: {
    name: 'labelCatalog',
    key: labelCatalogCursorKey,
    fetch: (remote, sn, refreshTime) => remote.labelPage(sn, refreshTime),
    statements: (page, scope, now) =>
      itemsOf(page, labelFrom).flatMap((label) => labelItemStatements(label, scope, now)),
  },
  bindings: {
    name: 'labelBinding',
    key: labelBindingCursorKey,
    fetch: (remote, sn, refreshTime) => remote.bindingPage(sn, refreshTime),
    statements: (page, scope, now) =>
      itemsOf(page, bindingFrom).flatMap((binding) => bindingItemStatements(binding, scope, now)),
  },
  vip: {
    name: 'vip',
    key: vipCursorKey,
    fetch: (remote, sn, refreshTime) => remote.vipPage(sn, refreshTime),
    statements: (page, scope, now) =>
      itemsOf(page, (item) => vipFrom(item, scope.serviceNumberId)).flatMap((vip) =>
        vipItemStatements(vip, scope, now),
      ),
  },
} satisfies Record<string, StreamKind>;

export type CrmStreamKind = keyof typeof KINDS;

export function runCrmStream(
  kind: CrmStreamKind,
  db: DbClient,
  remote: RemoteCrmClient,
  scope: CrmStreamScope,
  options: CrmStreamOptions = {},
): Promise<IncrementalOutcome> {
  const stream: StreamKind = KINDS[kind];
  const key = stream.key(scope);
  const now = options.now ?? Date.now;
  return runIncremental<RawPage>({
    scope: `${stream.name}.${scope.tenantId}.${scope.serviceNumberId}`,
    readCursor: () => readCursor(db, key),
    writeCursor: async (value) => {
      const statement = cursorStatement(key, value, now());
      await db.execute(statement.sql, statement.params);
    },
    fetchPage: (refreshTime) => stream.fetch(remote, scope.serviceNumberId, refreshTime),
    statementsOf: (page) => stream.statements(page, scope, now()),
    executeBatch: (statements) => db.executeBatch(statements),
    onWritten: options.onWritten,
    forceResync: options.forceResync,
  });
}
