// Buying or renewing a robot: the AI packages (trial ones hidden once used), the robot name, and
// for paid packages the points deduction and fee details.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { PricingPackage } from '../quota/quotaRecords';
import {
  allPointsFor,
  centsToAmount,
  deductionOf,
  enteredPoints,
  priceCentsOf,
} from '../quota/quotaRules';
import type { MyRobot } from './robotRecords';

export interface RobotPurchaseProps {
  packages: PricingPackage[];
  renew: MyRobot | null;
  dirvoBalance: number;
  busy: boolean;
  onOrder(pkg: PricingPackage, name: string, pointsText: string): void;
  onBack(): void;
}

const cny = (cents: number) => `CNY ${centsToAmount(cents)}`;

export function RobotPurchase(props: RobotPurchaseProps) {
  const { t } = useTranslation('tenant');
  const [chosenId, setChosenId] = useState(props.packages[0]?.id ?? null);
  const [name, setName] = useState(props.renew?.name ?? '');
  const [pointsText, setPointsText] = useState('');
  const [paying, setPaying] = useState(false);
  const chosen = props.packages.find((pkg) => pkg.id === chosenId) ?? null;
  const priceCents = chosen ? priceCentsOf(chosen) : 0;
  const deduction = deductionOf(enteredPoints(pointsText), props.dirvoBalance, priceCents);
  const title = props.renew
    ? t('adminRobots.purchase.renewTitle')
    : t('adminRobots.purchase.title');
  return (
    <section aria-label={title} className="flex flex-col gap-2">
      <h3>{title}</h3>
      <fieldset disabled={paying}>
        <legend>{t('adminRobots.purchase.packages')}</legend>
        {props.packages.map((pkg) => (
          <label key={pkg.id} className="flex items-center gap-2">
            <input
              type="radio"
              name="robot-package"
              checked={pkg.id === chosenId}
              onChange={() => {
                setChosenId(pkg.id);
                setPointsText('');
              }}
            />
            <span>{pkg.name}</span>
            <span>{pkg.trial ? t('adminRobots.purchase.trial') : cny(priceCentsOf(pkg))}</span>
            {pkg.description && <span>{pkg.description}</span>}
          </label>
        ))}
      </fieldset>
      <label className="flex items-center gap-2">
        {t('adminRobots.purchase.name')}
        <input value={name} onChange={(e) => setName(e.target.value)} />
      </label>
      {paying && chosen ? (
        <div className="flex flex-col gap-1" aria-label={t('adminRobots.purchase.payment')}>
          <p>{t('adminRobots.purchase.rateLumo')}</p>
          <p>{t('adminRobots.purchase.rateDirvo')}</p>
          <p>
            {t('adminRobots.purchase.balance')}: {props.dirvoBalance.toLocaleString('en-US')}
          </p>
          <div className="flex items-center gap-2">
            <label className="flex items-center gap-2">
              {t('adminRobots.purchase.points')}
              <input
                inputMode="numeric"
                value={pointsText}
                onChange={(e) => setPointsText(e.target.value.replace(/\D/g, ''))}
              />
            </label>
            <button
              type="button"
              disabled={allPointsFor(props.dirvoBalance, priceCents) === 0}
              onClick={() => setPointsText(String(allPointsFor(props.dirvoBalance, priceCents)))}
            >
              {t('adminRobots.purchase.all')}
            </button>
          </div>
          {!deduction.valid && <p role="alert">{t('adminRobots.errors.notMultiple')}</p>}
          <dl>
            <dt>{t('adminRobots.purchase.total')}</dt>
            <dd>{cny(priceCents)}</dd>
            <dt>{t('adminRobots.purchase.deducted')}</dt>
            <dd>{cny(deduction.coveredCents)}</dd>
            <dt>{t('adminRobots.purchase.cash')}</dt>
            <dd data-testid="robot-payable">{cny(deduction.payableCents)}</dd>
          </dl>
          <div className="flex gap-2">
            <button type="button" disabled={props.busy} onClick={() => setPaying(false)}>
              {t('adminRobots.back')}
            </button>
            <button
              type="button"
              disabled={props.busy}
              onClick={() => props.onOrder(chosen, name, pointsText)}
            >
              {t('adminRobots.purchase.order')}
            </button>
          </div>
        </div>
      ) : (
        <div className="flex gap-2">
          <button type="button" onClick={props.onBack}>
            {t('adminRobots.back')}
          </button>
          <button
            type="button"
            disabled={props.busy || !chosen}
            onClick={() => {
              if (!chosen) return;
              if (chosen.trial) props.onOrder(chosen, name, '');
              else setPaying(true);
            }}
          >
            {chosen?.trial ? t('adminRobots.purchase.order') : t('adminRobots.purchase.next')}
          </button>
        </div>
      )}
    </section>
  );
}
