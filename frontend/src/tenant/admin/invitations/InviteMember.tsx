// Inviting a member to the boss service number: the employee-quota check, its confirmation or
// reminder, and the dialog with the invitation code, its link as a QR image and a new code on
// request.
import { useCallback, useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import {
  INVITE_QR_WIDTH,
  buildInviteLink,
  inviteQrDataUrl,
  resolveUniversalLinkHost,
} from '@/deepLink/inviteLinks';
import { SmallDialog } from '@/ui/SmallDialog';
import type { QuotaItem } from '../quotaOverview';
import type { AdminScope } from '../serviceNumber';
import type { TabId } from '../tabs';
import { tenantAdminApi } from '../tenantNamespace';
import {
  JOIN_SERVICE_NUMBER,
  inviteGateOf,
  inviteRecordOf,
  needsQuotaAuthorization,
  type InviteGate,
} from './inviteRules';

const log = createLogger('TenantInvite');

type Stage = { kind: 'idle' } | { kind: 'checking' } | InviteGate | { kind: 'dialog' };

interface IssuedInvite {
  code: string;
  qr: string;
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message : String(error));

async function issueInvite(scope: AdminScope): Promise<IssuedInvite> {
  const invitation = await tenantAdminApi().createInvitation({
    tenantId: scope.tenantId,
    serviceNumberId: scope.profile.id,
    type: JOIN_SERVICE_NUMBER,
  });
  if (!invitation.code) throw new Error('缺少邀請碼');
  const link = buildInviteLink(
    inviteRecordOf(invitation.code, scope),
    await resolveUniversalLinkHost(),
  );
  return { code: invitation.code, qr: await inviteQrDataUrl(link) };
}

function InviteDialog({
  scope,
  onClose,
  onNeedsAuthorization,
}: {
  scope: AdminScope;
  onClose(): void;
  onNeedsAuthorization(): void;
}) {
  const { t } = useTranslation('tenant');
  const [issued, setIssued] = useState<IssuedInvite | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [busy, setBusy] = useState(false);
  const generation = useRef(0);

  const request = useCallback(async () => {
    const mine = ++generation.current;
    setBusy(true);
    setError(null);
    try {
      const next = await issueInvite(scope);
      if (mine === generation.current) setIssued(next);
    } catch (failure) {
      if (mine !== generation.current) return;
      const text = messageOf(failure);
      log.warn('invitation failed', { message: text });
      if (needsQuotaAuthorization(text)) return onNeedsAuthorization();
      setIssued(null);
      setError(text === '缺少邀請碼' ? t('admin.invite.missingCode') : t('admin.invite.failed'));
    } finally {
      if (mine === generation.current) setBusy(false);
    }
  }, [scope, onNeedsAuthorization, t]);

  useEffect(() => {
    void request();
    return () => {
      generation.current += 1;
    };
  }, [request]);

  const copy = async () => {
    if (!issued) return;
    try {
      await navigator.clipboard.writeText(issued.code);
      toast.success(t('admin.invite.copied'));
    } catch {
      toast.error(t('admin.invite.copyFailed'));
    }
  };

  return (
    <SmallDialog open title={t('admin.invite.title')} onClose={onClose}>
      {error && (
        <p role="alert" className="text-red-600">
          {error}
        </p>
      )}
      {busy && !issued && <p role="status">{t('admin.loading')}</p>}
      {issued && (
        <div className="flex flex-col items-center gap-2">
          <div
            className="flex items-center justify-center bg-white"
            style={{ width: INVITE_QR_WIDTH, height: INVITE_QR_WIDTH }}
          >
            {/* at its own size: scaling would make the modules uneven */}
            <img src={issued.qr} alt={t('admin.invite.qrAlt')} data-testid="invite-qr" />
          </div>
          <div className="flex items-center gap-2">
            <span>{t('admin.invite.codeLabel')}</span>
            <code data-testid="invite-code" className="font-mono text-lg">
              {issued.code}
            </code>
            <button type="button" onClick={() => void copy()}>
              {t('admin.invite.copy')}
            </button>
          </div>
        </div>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" disabled={busy} onClick={() => void request()}>
          {t('admin.invite.regenerate')}
        </button>
        <button type="button" onClick={onClose}>
          {t('admin.invite.close')}
        </button>
      </div>
    </SmallDialog>
  );
}

function DeductionConfirm({
  item,
  onCancel,
  onConfirm,
}: {
  item: QuotaItem;
  onCancel(): void;
  onConfirm(): void;
}) {
  const { t } = useTranslation('tenant');
  const unknown = '--';
  return (
    <SmallDialog open title={t('admin.invite.deductionTitle')} onClose={onCancel}>
      <p>
        {t('admin.invite.deductionBody', {
          used: item.used ?? unknown,
          limit: item.limit ?? unknown,
          label: item.chargePolicyLabel ?? unknown,
          price: item.pointDeductUnitPrice ?? unknown,
        })}
      </p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="button" onClick={onConfirm}>
          {t('admin.invite.continue')}
        </button>
      </div>
    </SmallDialog>
  );
}

function AuthorizationReminder({ onCancel, onConfirm }: { onCancel(): void; onConfirm(): void }) {
  const { t } = useTranslation('tenant');
  return (
    <SmallDialog open title={t('admin.invite.reminderTitle')} onClose={onCancel}>
      <p>{t('admin.invite.reminderBody')}</p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="button" onClick={onConfirm}>
          {t('admin.invite.openQuota')}
        </button>
      </div>
    </SmallDialog>
  );
}

/** The invite button of the members section, for the Owner and Managers. */
export function InviteMember({ scope, openTab }: { scope: AdminScope; openTab(id: TabId): void }) {
  const { t } = useTranslation('tenant');
  const [stage, setStage] = useState<Stage>({ kind: 'idle' });
  const close = useCallback(() => setStage({ kind: 'idle' }), []);
  const remind = useCallback(() => setStage({ kind: 'reminder' }), []);

  const start = async () => {
    setStage({ kind: 'checking' });
    const overview = await tenantAdminApi()
      .getTenantQuotaUsageOverview()
      .catch((failure: unknown) => {
        log.warn('employee quota check failed', { message: messageOf(failure) });
        return null;
      });
    const gate = inviteGateOf(overview);
    setStage(gate.kind === 'open' ? { kind: 'dialog' } : gate);
  };

  return (
    <>
      <button type="button" disabled={stage.kind === 'checking'} onClick={() => void start()}>
        {t('admin.invite.button')}
      </button>
      {stage.kind === 'deduction' && (
        <DeductionConfirm
          item={stage.item}
          onCancel={close}
          onConfirm={() => setStage({ kind: 'dialog' })}
        />
      )}
      {stage.kind === 'reminder' && (
        <AuthorizationReminder
          onCancel={close}
          onConfirm={() => {
            close();
            openTab('quota');
          }}
        />
      )}
      {stage.kind === 'dialog' && (
        <InviteDialog scope={scope} onClose={close} onNeedsAuthorization={remind} />
      )}
    </>
  );
}
