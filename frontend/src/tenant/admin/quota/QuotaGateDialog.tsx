// What the quota gate shows: the over-quota confirmation, the authorisation reminder, or its
// member variant for a viewer who may not open the quota settings.
import { useCallback, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import type { QuotaOverview } from '../quotaOverview';
import { resolveQuotaGate, type QuotaGateDecision, type QuotaGateKind } from './quotaGate';

export interface QuotaGateDialogProps {
  decision: Exclude<QuotaGateDecision, { kind: 'open' }>;
  canOpenQuota: boolean;
  onConfirm(): void;
  onOpenQuota(): void;
  onClose(): void;
}

const shown = (value: number | null) => (value === null ? '--' : value.toLocaleString('en-US'));

export function QuotaGateDialog(props: QuotaGateDialogProps) {
  const { t } = useTranslation('tenant');
  const { decision } = props;
  const item = decision.item;
  if (decision.kind === 'confirm') {
    return (
      <div role="dialog" aria-modal="true" aria-label={t('adminQuota.gate.confirmTitle')}>
        <h3>{t('adminQuota.gate.confirmTitle')}</h3>
        <dl>
          <dt>{t('adminQuota.gate.used')}</dt>
          <dd>
            {shown(item.used)}
            {item.unit ?? ''}
          </dd>
          <dt>{t('adminQuota.gate.limit')}</dt>
          <dd>
            {shown(item.limit)}
            {item.unit ?? ''}
          </dd>
          <dt>{t('adminQuota.gate.policy')}</dt>
          <dd>{item.chargePolicyLabel || '--'}</dd>
          <dt>{t('adminQuota.gate.unitPrice')}</dt>
          <dd>{t('adminQuota.gate.points', { points: shown(item.pointDeductUnitPrice) })}</dd>
        </dl>
        <div className="flex gap-2">
          <button type="button" onClick={props.onClose}>
            {t('adminQuota.gate.cancel')}
          </button>
          <button type="button" onClick={props.onConfirm}>
            {t('adminQuota.gate.confirm')}
          </button>
        </div>
      </div>
    );
  }
  if (!props.canOpenQuota) {
    return (
      <div role="dialog" aria-modal="true" aria-label={t('adminQuota.gate.memberTitle')}>
        <h3>{t('adminQuota.gate.memberTitle')}</h3>
        <p>{t('adminQuota.gate.memberText')}</p>
        <button type="button" onClick={props.onClose}>
          {t('adminQuota.gate.understood')}
        </button>
      </div>
    );
  }
  return (
    <div role="dialog" aria-modal="true" aria-label={t('adminQuota.gate.remindTitle')}>
      <h3>{t('adminQuota.gate.remindTitle')}</h3>
      <p>{t('adminQuota.gate.remindText')}</p>
      <div className="flex gap-2">
        <button type="button" onClick={props.onClose}>
          {t('adminQuota.gate.later')}
        </button>
        <button type="button" onClick={props.onOpenQuota}>
          {t('adminQuota.gate.openQuota')}
        </button>
      </div>
    </div>
  );
}

/**
 * The gate as a tab uses it: `gate(kind, overview, proceed)` opens the form at once or after the
 * confirmation; `dialog` is what the tab renders meanwhile.
 */
export function useQuotaGate(options: { canOpenQuota: boolean; openQuota(): void }): {
  gate(kind: QuotaGateKind, overview: QuotaOverview | null, proceed: () => void): Promise<void>;
  dialog: ReactNode;
} {
  const [pending, setPending] = useState<{
    decision: Exclude<QuotaGateDecision, { kind: 'open' }>;
    proceed: () => void;
  } | null>(null);
  const gate = useCallback(
    async (kind: QuotaGateKind, overview: QuotaOverview | null, proceed: () => void) => {
      const decision = await resolveQuotaGate(kind, overview);
      if (decision.kind === 'open') proceed();
      else setPending({ decision, proceed });
    },
    [],
  );
  const { canOpenQuota, openQuota } = options;
  const dialog = pending ? (
    <QuotaGateDialog
      decision={pending.decision}
      canOpenQuota={canOpenQuota}
      onClose={() => setPending(null)}
      onConfirm={() => {
        setPending(null);
        pending.proceed();
      }}
      onOpenQuota={() => {
        setPending(null);
        openQuota();
      }}
    />
  ) : null;
  return { gate, dialog };
}
