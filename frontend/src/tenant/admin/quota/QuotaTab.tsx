// The "quota" tab: points authorisation and balance, the retention and numeric quota items with
// their purchase dialog and payment page, and the points audit.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useTenantStore } from '../../tenantStore';
import { tenantAdminApi } from '../tenantNamespace';
import { AuditList } from './AuditList';
import { PaymentFrameDialog } from './PaymentFrameDialog';
import { PurchaseDialog, type PurchaseTab } from './PurchaseDialog';
import { continueUnpaid, purchaseQuota, type PaymentTarget } from './quotaPurchase';
import { rulePackagesOf, type QuotaDetailItem } from './quotaRecords';
import {
  itemKeyOf,
  planNamesOf,
  retentionDaysOf,
  retentionStatusOf,
  shownItemsOf,
} from './quotaRules';
import { useQuotaStore, type QuotaTabData } from './quotaStore';

type Overlay =
  | { kind: 'purchase'; item: QuotaDetailItem; retention: boolean; tab: PurchaseTab }
  | { kind: 'payment'; target: PaymentTarget }
  | null;

const messageOf = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const valueText = (value: number | null, unit: string | null) =>
  value === null ? '--' : `${value.toLocaleString('en-US')}${unit ? ` ${unit}` : ''}`;

function AuthorizationCard(props: { data: QuotaTabData; busy: boolean; onToggle(): void }) {
  const { t } = useTranslation('tenant');
  const auth = props.data.authorization;
  const authorized = auth?.authorized === true;
  const status = (auth?.status ?? '').toLowerCase();
  const statusKey = authorized
    ? 'authorized'
    : status === 'disable' || status === 'disabled'
      ? 'revoked'
      : 'unauthorized';
  return (
    <section className="quota-card" aria-label={t('adminQuota.authorization.title')}>
      <h3>{t('adminQuota.authorization.title')}</h3>
      <p>{t(`adminQuota.authorization.${statusKey}`)}</p>
      <button type="button" disabled={props.busy} onClick={props.onToggle}>
        {authorized
          ? t('adminQuota.authorization.revoke')
          : t('adminQuota.authorization.authorize')}
      </button>
      {!authorized && (
        <dl aria-label={t('adminQuota.authorization.booked')}>
          <dt>{t('adminQuota.authorization.bookedCount')}</dt>
          <dd>--</dd>
          <dt>{t('adminQuota.authorization.bookedPoints')}</dt>
          <dd>--</dd>
        </dl>
      )}
    </section>
  );
}

function RetentionCard(props: {
  item: QuotaDetailItem;
  data: QuotaTabData;
  now: number;
  onBuy(tab: PurchaseTab): void;
}) {
  const { t } = useTranslation('tenant');
  const { item, data } = props;
  const key = itemKeyOf(item);
  const state = data.retention[key];
  const rules = data.rules[key] ?? [];
  const status = retentionStatusOf(state, props.now);
  const plans = planNamesOf(
    rules.map((rule) => rule.name ?? ''),
    item.chargePolicyLabel,
  );
  return (
    <section className="quota-card" aria-label={item.quotaName || key}>
      <h3>{item.quotaName || key}</h3>
      <p>{item.displayHint || t('adminQuota.retention.noHint')}</p>
      <p>
        {t('adminQuota.retention.limit')}: {valueText(item.limitValue, item.unit)} (
        {t('adminQuota.retention.freeQuota')})
      </p>
      <p>
        {t('adminQuota.retention.days')}:{' '}
        {valueText(retentionDaysOf(state, item.limitValue), item.unit)}
      </p>
      {plans.length > 0 && <p>{plans.join(' / ')}</p>}
      <p data-testid="retention-status">
        <strong>{t(`adminQuota.retention.status.${status}`)}</strong>{' '}
        <span>{t(`adminQuota.retention.statusHint.${status}`)}</span>
      </p>
      <button type="button" onClick={() => props.onBuy('purchase')}>
        {t('adminQuota.retention.buy')}
      </button>
      {state?.unpaidOrder && (
        <button type="button" className="quota-chip" onClick={() => props.onBuy('unpaid')}>
          {t('adminQuota.unpaidChip')}
        </button>
      )}
    </section>
  );
}

function NumericCard(props: {
  item: QuotaDetailItem;
  data: QuotaTabData;
  onBuy(tab: PurchaseTab): void;
  onRetry(): void;
}) {
  const { t } = useTranslation('tenant');
  const { item, data } = props;
  const key = itemKeyOf(item);
  const packages = data.packages[key] ?? [];
  const error = data.packageErrors[key];
  const unpaid = data.unpaid[key];
  return (
    <section className="quota-card" aria-label={item.quotaName || key}>
      <h3>{item.quotaName || key}</h3>
      <dl>
        <dt>{t('adminQuota.numeric.limit')}</dt>
        <dd>{valueText(item.limitValue, item.unit)}</dd>
        <dt>{t('adminQuota.numeric.used')}</dt>
        <dd>{valueText(item.usedValue, item.unit)}</dd>
        <dt>{t('adminQuota.numeric.remaining')}</dt>
        <dd>{valueText(item.remainingValue, item.unit)}</dd>
      </dl>
      {packages.length > 0 && (
        <ul>
          {packages.map((pkg) => (
            <li key={pkg.id}>{pkg.name}</li>
          ))}
        </ul>
      )}
      {error && (
        <p role="alert">
          {error}{' '}
          <button type="button" onClick={props.onRetry}>
            {t('adminQuota.actions.retry')}
          </button>
        </p>
      )}
      <button
        type="button"
        disabled={!!error || packages.length === 0 || !!unpaid}
        onClick={() => props.onBuy('purchase')}
      >
        {t('adminQuota.numeric.buy')}
      </button>
      {unpaid && (
        <button type="button" className="quota-chip" onClick={() => props.onBuy('unpaid')}>
          {t('adminQuota.unpaidChip')}
        </button>
      )}
    </section>
  );
}

export function QuotaTab() {
  const { t } = useTranslation('tenant');
  const tenantId = useTenantStore((state) => state.context?.currentTenantId ?? '');
  const { data, status, error } = useQuotaStore();
  const store = useQuotaStore.getState;
  const [overlay, setOverlay] = useState<Overlay>(null);
  const [busy, setBusy] = useState(false);
  const [now, setNow] = useState(() => Date.now());

  const load = useCallback(() => {
    if (tenantId) void useQuotaStore.getState().load(tenantId);
  }, [tenantId]);
  useEffect(load, [load]);

  const shown = useMemo(() => shownItemsOf(data?.detail?.items ?? []), [data?.detail]);

  const openPurchase = useCallback(
    (item: QuotaDetailItem, retention: boolean, tab: PurchaseTab) => {
      setNow(Date.now());
      setOverlay({ kind: 'purchase', item, retention, tab });
      store()
        .refreshSnapshot()
        .catch((failure: unknown) => store().setError(messageOf(failure, '')));
    },
    [store],
  );

  const run = useCallback(
    async (work: () => Promise<void>, fallback: string): Promise<boolean> => {
      setBusy(true);
      try {
        await work();
        store().setError(null);
        return true;
      } catch (failure) {
        store().setError(messageOf(failure, fallback));
        return false;
      } finally {
        setBusy(false);
      }
    },
    [store],
  );

  const closePayment = useCallback(() => {
    setOverlay(null);
    void store().reloadDetail(tenantId);
  }, [store, tenantId]);

  if (!tenantId) return <p role="status">{t('adminQuota.noTenant')}</p>;
  if (status === 'error' && !data?.detail) {
    return (
      <div role="alert" className="p-4">
        <p>{error}</p>
        <button type="button" onClick={load}>
          {t('adminQuota.actions.retry')}
        </button>
      </div>
    );
  }
  if (!data || (status === 'loading' && !data.detail)) {
    return <p role="status">{t('adminQuota.loading')}</p>;
  }

  const purchaseOverlay = overlay?.kind === 'purchase' ? overlay : null;
  const overlayKey = purchaseOverlay ? itemKeyOf(purchaseOverlay.item) : '';
  const overlayUnpaid = purchaseOverlay
    ? purchaseOverlay.retention
      ? (data.retention[overlayKey]?.unpaidOrder ?? null)
      : (data.unpaid[overlayKey] ?? null)
    : null;

  return (
    <div className="quota-tab flex flex-col gap-3 p-4">
      <header className="flex items-center justify-between">
        <h2>{t('adminQuota.title')}</h2>
        <button type="button" onClick={load}>
          {t('adminQuota.refresh')}
        </button>
      </header>
      {error && (
        <p role="alert">
          {error}{' '}
          <button type="button" onClick={load}>
            {t('adminQuota.actions.retry')}
          </button>
        </p>
      )}
      <div className="grid grid-cols-2 gap-3">
        <AuthorizationCard
          data={data}
          busy={busy}
          onToggle={() => void run(() => store().toggleAuthorization(tenantId), '')}
        />
        <section className="quota-card" aria-label={t('adminQuota.points.title')}>
          <h3>{t('adminQuota.points.title')}</h3>
          <p data-testid="quota-balance" className="text-2xl font-semibold text-slate-800">
            {(data.balance?.currentLumoPoint ?? 0).toLocaleString('en-US')}
          </p>
        </section>
      </div>
      {shown.retention.map((item) => (
        <RetentionCard
          key={itemKeyOf(item)}
          item={item}
          data={data}
          now={now}
          onBuy={(tab) => openPurchase(item, true, tab)}
        />
      ))}
      {shown.numeric.map((item) => (
        <NumericCard
          key={itemKeyOf(item)}
          item={item}
          data={data}
          onBuy={(tab) => openPurchase(item, false, tab)}
          onRetry={() => void store().retryPackages(tenantId, item)}
        />
      ))}
      <AuditList
        page={data.audit}
        onPage={(index) => void store().loadAuditPage(tenantId, index)}
      />
      {purchaseOverlay && (
        <PurchaseDialog
          key={`${overlayKey}:${purchaseOverlay.tab}`}
          item={purchaseOverlay.item}
          retention={purchaseOverlay.retention}
          packages={
            purchaseOverlay.retention
              ? rulePackagesOf(data.rules[overlayKey] ?? [], purchaseOverlay.item)
              : (data.packages[overlayKey] ?? [])
          }
          unpaid={overlayUnpaid}
          snapshot={data.snapshot}
          initialTab={purchaseOverlay.tab}
          busy={busy}
          now={now}
          onClose={() => setOverlay(null)}
          onBuy={(pkg, pointsText) =>
            void run(async () => {
              const outcome = await purchaseQuota({
                tenantId,
                item: purchaseOverlay.item,
                retention: purchaseOverlay.retention,
                pkg,
                pointsText,
                dirvoBalance: data.snapshot?.dirvoPoint ?? 0,
                unpaid: overlayUnpaid,
                origin: window.location.origin,
              });
              if (outcome.kind === 'pay') setOverlay({ kind: 'payment', target: outcome.target });
              else {
                setOverlay(null);
                await store().reloadDetail(tenantId);
              }
            }, '購買延長包失敗')
          }
          onContinueUnpaid={() =>
            void run(async () => {
              const target = await continueUnpaid(overlayUnpaid);
              setOverlay({ kind: 'payment', target });
            }, '待支付訂單資料不完整')
          }
          onDeleteUnpaid={() =>
            run(async () => {
              const orderId = overlayUnpaid?.orderId;
              if (!orderId || !(await tenantAdminApi().cancelTenantRetentionAddonOrder(orderId)))
                throw new Error('刪除訂單失敗');
              store().dropUnpaid(tenantId, purchaseOverlay.item, purchaseOverlay.retention);
            }, '刪除訂單失敗')
          }
        />
      )}
      {overlay?.kind === 'payment' && (
        <PaymentFrameDialog
          orderType="quota"
          orderId={overlay.target.orderId}
          payUrl={overlay.target.payUrl}
          title={t('adminQuota.payment.title')}
          hint={t('adminQuota.payment.hint')}
          onFinished={closePayment}
          onClose={closePayment}
        />
      )}
    </div>
  );
}
