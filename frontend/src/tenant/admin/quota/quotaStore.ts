// The quota tab's state per tenant: the authorisation, balance, purchase snapshot, detail, audit
// page and each shown item's rules, retention state, packages and unpaid order. The last copy
// per tenant stays for the page's life and shows at once; a newer load supersedes older ones.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { registerSessionPart, SCOPE_ENDS } from '@/session/accountSession';
import { tenantAdminApi } from '../tenantNamespace';
import {
  numericUnpaidOf,
  snapshotOf,
  type AuditPage,
  type ChargeRule,
  type PointAuthorization,
  type PointBalance,
  type PricingPackage,
  type PurchaseSnapshot,
  type QuotaDetail,
  type QuotaDetailItem,
  type RetentionState,
  type UnpaidOrder,
} from './quotaRecords';
import { bizIdOf, itemKeyOf, shownItemsOf } from './quotaRules';

const log = createLogger('quota');

export const QUOTA_TEXTS = {
  loadFailed: '載入我的配額失敗',
  packagesFailed: '擴充包載入失敗',
  auditFailed: '載入近期消費記錄失敗',
  authorizationFailed: '更新授權狀態失敗',
} as const;

export interface QuotaTabData {
  authorization: PointAuthorization | null;
  balance: PointBalance | null;
  snapshot: PurchaseSnapshot | null;
  detail: QuotaDetail | null;
  audit: AuditPage | null;
  rules: Record<string, ChargeRule[]>;
  retention: Record<string, RetentionState>;
  packages: Record<string, PricingPackage[]>;
  packageErrors: Record<string, string>;
  unpaid: Record<string, UnpaidOrder | null>;
}

const emptyData = (): QuotaTabData => ({
  authorization: null,
  balance: null,
  snapshot: null,
  detail: null,
  audit: null,
  rules: {},
  retention: {},
  packages: {},
  packageErrors: {},
  unpaid: {},
});

export type QuotaStatus = 'loading' | 'loaded' | 'error';

interface QuotaState {
  tenantId: string | null;
  data: QuotaTabData | null;
  status: QuotaStatus;
  error: string | null;
  load(tenantId: string): Promise<void>;
  reloadDetail(tenantId: string): Promise<void>;
  loadAuditPage(tenantId: string, pageIndex: number): Promise<void>;
  retryPackages(tenantId: string, item: QuotaDetailItem): Promise<void>;
  refreshSnapshot(): Promise<PurchaseSnapshot>;
  toggleAuthorization(tenantId: string): Promise<void>;
  dropUnpaid(tenantId: string, item: QuotaDetailItem, retention: boolean): void;
  setError(error: string | null): void;
}

const cache = new Map<string, QuotaTabData>();
let loadCounter = 0;

const messageOf = (error: unknown, fallback: string): string =>
  error instanceof Error && error.message ? error.message : fallback;

type DetailParts = Pick<
  QuotaTabData,
  'detail' | 'rules' | 'retention' | 'packages' | 'packageErrors' | 'unpaid'
>;

async function packagesPart(item: QuotaDetailItem) {
  const api = tenantAdminApi();
  const code = item.quotaCode || item.itemId;
  try {
    return { packages: await api.listPricingPackages(code), error: null };
  } catch (error) {
    return {
      packages: [] as PricingPackage[],
      error: messageOf(error, QUOTA_TEXTS.packagesFailed),
    };
  }
}

async function numericUnpaidPart(tenantId: string, item: QuotaDetailItem) {
  try {
    const page = await tenantAdminApi().listTenantOrders({
      pageIndex: 0,
      bizId: bizIdOf(tenantId, item.quotaCode || item.itemId, false),
      status: 'Pending',
    });
    return numericUnpaidOf(page);
  } catch {
    return null;
  }
}

/** The detail, then every shown item's parts in parallel. */
async function loadDetailParts(tenantId: string): Promise<DetailParts> {
  const api = tenantAdminApi();
  const detail = await api.getTenantQuotaUsageDetail(tenantId);
  const { retention, numeric } = shownItemsOf(detail.items);
  const parts: DetailParts = {
    detail,
    rules: {},
    retention: {},
    packages: {},
    packageErrors: {},
    unpaid: {},
  };
  await Promise.all([
    ...retention.map(async (item) => {
      const key = itemKeyOf(item);
      const [rules, state] = await Promise.all([
        api.listTenantQuotaPlanChargeRules(item.itemId),
        item.quotaCode
          ? api.getTenantRetentionAddonCurrent({ tenantId, quotaCode: item.quotaCode })
          : Promise.resolve(null),
      ]);
      parts.rules[key] = rules;
      if (state) parts.retention[key] = state;
    }),
    ...numeric.map(async (item) => {
      const key = itemKeyOf(item);
      const [found, unpaid] = await Promise.all([
        packagesPart(item),
        numericUnpaidPart(tenantId, item),
      ]);
      parts.packages[key] = found.packages;
      if (found.error) parts.packageErrors[key] = found.error;
      parts.unpaid[key] = unpaid;
    }),
  ]);
  return parts;
}

export const useQuotaStore = create<QuotaState>()((set, get) => {
  /** Writes a tenant's data when it is the shown tenant; the cache keeps it either way. */
  const write = (tenantId: string, change: Partial<QuotaTabData>) => {
    const next = { ...(cache.get(tenantId) ?? emptyData()), ...change };
    cache.set(tenantId, next);
    if (get().tenantId === tenantId) set({ data: next });
  };

  return {
    tenantId: null,
    data: null,
    status: 'loading',
    error: null,

    async load(tenantId) {
      loadCounter += 1;
      const mine = loadCounter;
      const cached = cache.get(tenantId) ?? null;
      set({ tenantId, data: cached, status: cached ? 'loaded' : 'loading', error: null });
      const api = tenantAdminApi();
      const [authorization, balance, audit, parts] = await Promise.allSettled([
        api.getPointAuthorization(tenantId),
        api.getCurrentLumoPoint(),
        api.listPointAudits({ tenantId, pageIndex: 0 }),
        loadDetailParts(tenantId),
      ]);
      if (mine !== loadCounter) return;
      const change: Partial<QuotaTabData> = {};
      if (authorization.status === 'fulfilled') change.authorization = authorization.value;
      if (balance.status === 'fulfilled') {
        change.balance = balance.value;
        change.snapshot = snapshotOf(balance.value);
      }
      if (audit.status === 'fulfilled') change.audit = audit.value;
      if (parts.status === 'fulfilled') Object.assign(change, parts.value);
      const failure = [authorization, balance, audit, parts].find(
        (result): result is PromiseRejectedResult => result.status === 'rejected',
      );
      write(tenantId, change);
      if (failure) {
        const error = messageOf(failure.reason, QUOTA_TEXTS.loadFailed);
        log.warn('quota tab load failed', error);
        set({ status: cached || parts.status === 'fulfilled' ? 'loaded' : 'error', error });
        return;
      }
      set({ status: 'loaded', error: null });
    },

    async reloadDetail(tenantId) {
      try {
        const [parts, balance] = await Promise.all([
          loadDetailParts(tenantId),
          tenantAdminApi().getCurrentLumoPoint(),
        ]);
        write(tenantId, { ...parts, balance, snapshot: snapshotOf(balance) });
      } catch (error) {
        set({ error: messageOf(error, QUOTA_TEXTS.loadFailed) });
      }
    },

    async loadAuditPage(tenantId, pageIndex) {
      try {
        write(tenantId, { audit: await tenantAdminApi().listPointAudits({ tenantId, pageIndex }) });
      } catch (error) {
        set({ error: messageOf(error, QUOTA_TEXTS.auditFailed) });
      }
    },

    async retryPackages(tenantId, item) {
      const key = itemKeyOf(item);
      const found = await packagesPart(item);
      const current = cache.get(tenantId) ?? emptyData();
      const packageErrors = { ...current.packageErrors };
      if (found.error) packageErrors[key] = found.error;
      else delete packageErrors[key];
      write(tenantId, { packages: { ...current.packages, [key]: found.packages }, packageErrors });
    },

    async refreshSnapshot() {
      const balance = await tenantAdminApi().getCurrentLumoPoint();
      const snapshot = snapshotOf(balance);
      const tenantId = get().tenantId;
      if (tenantId) write(tenantId, { balance, snapshot });
      return snapshot;
    },

    async toggleAuthorization(tenantId) {
      const api = tenantAdminApi();
      const data = cache.get(tenantId);
      try {
        const answer = data?.authorization?.authorized
          ? await api.unauthorizePoint(tenantId)
          : await api.authorizePoint({
              tenantId,
              openId: data?.balance?.openId || data?.authorization?.openId || '',
            });
        if (!answer.success) throw new Error(answer.msg || QUOTA_TEXTS.authorizationFailed);
        write(tenantId, { authorization: await api.getPointAuthorization(tenantId) });
        set({ error: null });
      } catch (error) {
        set({ error: messageOf(error, QUOTA_TEXTS.authorizationFailed) });
      }
    },

    dropUnpaid(tenantId, item, retention) {
      const key = itemKeyOf(item);
      const current = cache.get(tenantId) ?? emptyData();
      if (retention) {
        const state = current.retention[key];
        if (state)
          write(tenantId, {
            retention: { ...current.retention, [key]: { ...state, unpaidOrder: null } },
          });
      } else {
        write(tenantId, { unpaid: { ...current.unpaid, [key]: null } });
      }
    },

    setError: (error) => set({ error }),
  };
});

function forgetQuotas(): void {
  cache.clear();
  // a load still running from before is superseded, not written
  loadCounter += 1;
  useQuotaStore.setState({ tenantId: null, data: null, status: 'loading', error: null });
}

registerSessionPart({ name: 'quotas', ends: SCOPE_ENDS, drop: forgetQuotas });

export const resetQuotaStoreForTests = forgetQuotas;
