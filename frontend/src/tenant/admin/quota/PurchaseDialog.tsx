// The purchase dialog of a quota item: its packages, the points deduction and the payable cash;
// retention items go through the terms and a payment confirmation, numeric items buy directly.
// The unpaid tab continues or deletes the item's open order.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type {
  PricingPackage,
  PurchaseSnapshot,
  QuotaDetailItem,
  UnpaidOrder,
} from './quotaRecords';
import {
  allPointsFor,
  centsToAmount,
  deductionOf,
  enteredPoints,
  extraDaysTextOf,
  numericOrderExpired,
  packageDaysOf,
  priceCentsOf,
  retentionOrderExpired,
} from './quotaRules';

export type PurchaseTab = 'purchase' | 'unpaid';

export interface PurchaseDialogProps {
  item: QuotaDetailItem;
  retention: boolean;
  packages: PricingPackage[];
  unpaid: UnpaidOrder | null;
  snapshot: PurchaseSnapshot | null;
  initialTab: PurchaseTab;
  busy: boolean;
  now: number;
  onBuy(pkg: PricingPackage, pointsText: string): void;
  onContinueUnpaid(): void;
  /** Resolves true once the order is deleted. */
  onDeleteUnpaid(): Promise<boolean>;
  onClose(): void;
}

export const amountText = (cents: number): string =>
  `NTD ${centsToAmount(cents).toLocaleString('en-US', { maximumFractionDigits: 2 })}`;

function DeductionFields(props: {
  pkg: PricingPackage;
  balance: number;
  pointsText: string;
  busy: boolean;
  onChange(text: string): void;
}) {
  const { t } = useTranslation('tenant');
  const priceCents = priceCentsOf(props.pkg);
  const deduction = deductionOf(enteredPoints(props.pointsText), props.balance, priceCents);
  const all = allPointsFor(props.balance, priceCents);
  return (
    <div className="quota-deduction flex flex-col gap-1">
      <p>
        {t('adminQuota.dialog.balance')}: {props.balance.toLocaleString('en-US')}
      </p>
      <label className="flex items-center gap-2">
        {t('adminQuota.dialog.deduction')}
        <input
          inputMode="numeric"
          value={props.pointsText}
          disabled={props.busy}
          onChange={(e) => props.onChange(e.target.value.replace(/\D/g, ''))}
        />
        <button
          type="button"
          disabled={props.busy || all === 0}
          onClick={() => props.onChange(String(all))}
        >
          {t('adminQuota.dialog.useAll')}
        </button>
      </label>
      {!deduction.valid && <p role="alert">{t('adminQuota.errors.notMultiple', { rate: 4 })}</p>}
      <p>
        {t('adminQuota.dialog.covered')}: {amountText(deduction.coveredCents)}
      </p>
      <p data-testid="quota-payable">
        {t('adminQuota.dialog.payable')}: {amountText(deduction.payableCents)}
      </p>
    </div>
  );
}

export function PurchaseDialog(props: PurchaseDialogProps) {
  const { t } = useTranslation('tenant');
  const { item, retention, packages, unpaid, busy } = props;
  const [tab, setTab] = useState<PurchaseTab>(props.initialTab);
  const [chosenId, setChosenId] = useState<string | null>(
    retention ? null : (packages[0]?.id ?? null),
  );
  const [pointsText, setPointsText] = useState('');
  const [terms, setTerms] = useState(false);
  const [confirming, setConfirming] = useState(false);
  const chosen = packages.find((pkg) => pkg.id === chosenId) ?? null;
  const balance = props.snapshot?.dirvoPoint ?? 0;
  const expired = unpaid
    ? retention
      ? retentionOrderExpired(unpaid, props.now)
      : numericOrderExpired(unpaid, props.now)
    : false;
  const name = item.quotaName || item.quotaCode || item.itemId;

  if (confirming && chosen) {
    const days = packageDaysOf(chosen, item.limitValue);
    return (
      <div
        role="dialog"
        aria-modal="true"
        aria-label={t('adminQuota.confirm.title')}
        className="quota-dialog"
      >
        <h3>{t('adminQuota.confirm.title')}</h3>
        <dl>
          <dt>{t('adminQuota.confirm.item')}</dt>
          <dd>{name}</dd>
          <dt>{t('adminQuota.confirm.plan')}</dt>
          <dd>{chosen.name}</dd>
          <dt>{t('adminQuota.confirm.days')}</dt>
          <dd>{days === null ? '--' : t('adminQuota.dialog.days', { days })}</dd>
          <dt>{t('adminQuota.confirm.price')}</dt>
          <dd>{amountText(priceCentsOf(chosen))}</dd>
        </dl>
        <DeductionFields
          pkg={chosen}
          balance={balance}
          pointsText={pointsText}
          busy={busy}
          onChange={setPointsText}
        />
        <p>{t('adminQuota.confirm.note')}</p>
        {busy && <p role="status">{t('adminQuota.busy')}</p>}
        <div className="flex gap-2">
          <button type="button" disabled={busy} onClick={() => setConfirming(false)}>
            {t('adminQuota.actions.back')}
          </button>
          <button type="button" disabled={busy} onClick={() => props.onBuy(chosen, pointsText)}>
            {t('adminQuota.confirm.pay')}
          </button>
        </div>
      </div>
    );
  }

  const startDisabled = busy || !!unpaid || !chosen || (retention && !terms);
  const start = () => {
    if (!chosen) return;
    if (retention) setConfirming(true);
    else props.onBuy(chosen, pointsText);
  };

  return (
    <div role="dialog" aria-modal="true" aria-label={name} className="quota-dialog">
      <header className="flex items-center justify-between">
        <h3>{name}</h3>
        <button type="button" onClick={props.onClose}>
          {t('adminQuota.actions.close')}
        </button>
      </header>
      <div role="tablist">
        {(['purchase', 'unpaid'] as const).map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            onClick={() => setTab(id)}
          >
            {t(`adminQuota.dialog.tabs.${id}`)}
          </button>
        ))}
      </div>
      {tab === 'purchase' ? (
        <div role="tabpanel" className="flex flex-col gap-2">
          <fieldset>
            <legend>{t('adminQuota.dialog.choose')}</legend>
            {packages.map((pkg) => (
              <label key={pkg.id} className="flex items-center gap-2">
                <input
                  type="radio"
                  name="quota-package"
                  checked={pkg.id === chosenId}
                  onChange={() => {
                    setChosenId(pkg.id);
                    setPointsText('');
                  }}
                />
                <span>{pkg.name}</span>
                <span>{amountText(priceCentsOf(pkg))}</span>
                {retention && (
                  <span>
                    {t('adminQuota.dialog.days', {
                      days: packageDaysOf(pkg, item.limitValue) ?? '--',
                    })}
                    {' · '}
                    {t('adminQuota.dialog.extraDays', {
                      text: extraDaysTextOf(pkg, item.limitValue),
                    })}
                  </span>
                )}
                {!retention && pkg.description && <span>{pkg.description}</span>}
              </label>
            ))}
          </fieldset>
          {!retention && chosen && (
            <DeductionFields
              pkg={chosen}
              balance={balance}
              pointsText={pointsText}
              busy={busy}
              onChange={setPointsText}
            />
          )}
          {retention && (
            <label className="flex items-center gap-2">
              <input type="checkbox" checked={terms} onChange={(e) => setTerms(e.target.checked)} />
              {t('adminQuota.dialog.terms')}
            </label>
          )}
          {busy && <p role="status">{t('adminQuota.busy')}</p>}
          {retention && unpaid && expired ? (
            <>
              <p role="status">{t('adminQuota.dialog.deleteExpired')}</p>
              <button type="button" disabled>
                {t('adminQuota.dialog.deleteExpired')}
              </button>
            </>
          ) : (
            <button type="button" disabled={startDisabled} onClick={start}>
              {retention ? t('adminQuota.dialog.continue') : t('adminQuota.dialog.confirmBuy')}
            </button>
          )}
        </div>
      ) : (
        <div role="tabpanel" className="flex flex-col gap-2">
          {unpaid ? (
            <>
              <p>{t('adminQuota.dialog.unpaidOrder', { orderId: unpaid.orderId ?? '--' })}</p>
              <p>{amountText(Math.round((unpaid.payableCash ?? 0) * 100))}</p>
              {busy && <p role="status">{t('adminQuota.busy')}</p>}
              <div className="flex gap-2">
                {!expired && (
                  <button type="button" disabled={busy} onClick={props.onContinueUnpaid}>
                    {t('adminQuota.dialog.continue')}
                  </button>
                )}
                <button
                  type="button"
                  disabled={busy}
                  onClick={() =>
                    void props.onDeleteUnpaid().then((deleted) => {
                      if (deleted) setTab('purchase');
                    })
                  }
                >
                  {t('adminQuota.dialog.deleteOrder')}
                </button>
              </div>
            </>
          ) : (
            <p>{t('adminQuota.dialog.noUnpaid')}</p>
          )}
        </div>
      )}
    </div>
  );
}
