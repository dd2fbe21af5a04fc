// Handles the links the application is opened with once a user is signed in: opens the chat
// room of a link, opens the mini-app of a link once the user agrees (the mini-app receives the
// session token), and offers to join the team of an invitation link. A link's own team name is
// never shown: anyone can write one.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { dataClient } from '@/api/dataClient';
import { tenantApi } from '@/auth/authApi';
import { buildViewPath } from '@/host/views';
import { createLogger } from '@/lib/logger';
import { usePexoStore } from '@/pexo/pexoStore';
import { classifyJoinError, joinErrorText } from '@/tenant/joinErrors';
import { useTenantStore } from '@/tenant/tenantStore';
import { switchTenantFromUi } from '@/tenant/tenantSwitch';
import { SmallDialog } from '@/ui/SmallDialog';
import { clearPendingDeepLink, subscribeDeepLinks } from './deepLinkListener';
import type { DeepLink } from './parseDeepLink';

const log = createLogger('[DesktopDeepLink]');

type InviteLink = Extract<DeepLink, { kind: 'invite' }>;
type PexoLink = Extract<DeepLink, { kind: 'pexo' }>;

/** Enters the tenant of a link's tenant code; false when the user has no such tenant. */
async function enterTenantOfCode(code: string | null): Promise<boolean> {
  if (!code) return true;
  const context = useTenantStore.getState().context;
  const tenant = context?.tenants.find((entry) => (entry.code ?? '').trim() === code);
  if (!tenant) return false;
  if (tenant.id !== context?.currentTenantId) await switchTenantFromUi(tenant.id);
  return true;
}

/** Switches only to a tenant among the user's relations (after joining, they are refreshed). */
async function enterJoinedTenant(tenantId: string): Promise<void> {
  if (useTenantStore.getState().context?.currentTenantId === tenantId) return;
  await switchTenantFromUi(tenantId);
}

export function DeepLinkHandler() {
  const { t } = useTranslation('layout');
  const navigate = useNavigate();
  const [invite, setInvite] = useState<InviteLink | null>(null);
  const [pexoAsk, setPexoAsk] = useState<{ link: PexoLink; name: string } | null>(null);
  const [joining, setJoining] = useState(false);
  const inviteRef = useRef<InviteLink | null>(null);
  inviteRef.current = invite;

  useEffect(() => {
    const chatNotFound = () =>
      toast.error(t('deepLink.chatNotFound', { defaultValue: '聊天室不存在' }));
    const pexoNotFound = () =>
      toast.error(t('deepLink.pexoNotFound', { defaultValue: '應用不存在' }));
    const openChat = async (link: Extract<DeepLink, { kind: 'chat' }>) => {
      try {
        if (!(await enterTenantOfCode(link.tenantCode))) return chatNotFound();
        const room = await dataClient.chat.getRoomById(link.roomId, {
          refresh: true,
        });
        if (!room) return chatNotFound();
        navigate(buildViewPath('messages', { chatRoomId: room.id }));
        clearPendingDeepLink(link);
      } catch (error) {
        log.warn('chat link failed', error);
        chatNotFound();
      }
    };
    const openPexo = async (link: PexoLink) => {
      try {
        if (!(await enterTenantOfCode(link.tenantCode))) return pexoNotFound();
        await usePexoStore.getState().loadItems({ force: true });
        const item = usePexoStore.getState().items.find((entry) => entry.id === link.pexoId);
        if (!item) return pexoNotFound();
        setPexoAsk({ link, name: item.displayName || item.title || item.name || item.id });
      } catch (error) {
        log.warn('mini-app link failed', error);
        pexoNotFound();
      }
    };
    return subscribeDeepLinks((link) => {
      log.info('deep link received', link.kind);
      if (link.kind === 'chat') void openChat(link);
      else if (link.kind === 'pexo') void openPexo(link);
      else if (!inviteRef.current) setInvite(link);
    });
  }, [navigate, t]);

  const close = (link: InviteLink) => {
    clearPendingDeepLink(link);
    setInvite(null);
  };

  const confirm = async (link: InviteLink) => {
    setJoining(true);
    try {
      const answer = await tenantApi().verifyInvitationCode(link.code);
      const tenantId = answer?.tenantId ?? link.tenantId;
      if (tenantId) {
        await enterJoinedTenant(tenantId);
        toast.success(t('joinTeam.toast.success'));
      } else {
        toast.error(t('joinTeam.toast.failed'));
      }
    } catch (error) {
      const kind = classifyJoinError(error);
      if (kind === 'alreadyJoined') {
        toast.info(t('joinTeam.toast.alreadyJoined'));
        if (link.tenantId) await enterJoinedTenant(link.tenantId).catch(() => undefined);
      } else if (kind === 'expired') {
        toast.error(t('joinTeam.toast.expired'));
      } else {
        toast.error(joinErrorText(error) || t('joinTeam.toast.invalid'));
      }
    } finally {
      setJoining(false);
      close(link);
    }
  };

  const answerPexo = (open: boolean) => {
    if (!pexoAsk) return;
    if (open) navigate(buildViewPath('pexo', { pexoId: pexoAsk.link.pexoId }));
    clearPendingDeepLink(pexoAsk.link);
    setPexoAsk(null);
  };

  if (pexoAsk) {
    return (
      <SmallDialog open title={t('deepLink.openPexoTitle')} onClose={() => answerPexo(false)}>
        <p className="text-sm">{t('deepLink.openPexoDescription', { name: pexoAsk.name })}</p>
        <div className="flex justify-end gap-2">
          <button
            type="button"
            onClick={() => answerPexo(false)}
            className="rounded border px-3 py-1"
          >
            {t('deepLink.openPexoCancel')}
          </button>
          <button
            type="button"
            onClick={() => answerPexo(true)}
            className="rounded bg-sky-600 px-3 py-1 text-white"
          >
            {t('deepLink.openPexoConfirm')}
          </button>
        </div>
      </SmallDialog>
    );
  }
  if (!invite) return null;
  return (
    <SmallDialog
      open
      title={t('joinTeam.detectInviteTitle')}
      onClose={() => {
        if (!joining) close(invite);
      }}
    >
      <p className="text-sm">{t('joinTeam.detectInviteDescription', { code: invite.code })}</p>
      <div className="flex justify-end gap-2">
        <button
          type="button"
          disabled={joining}
          onClick={() => close(invite)}
          className="rounded border px-3 py-1"
        >
          {t('joinTeam.cancel')}
        </button>
        <button
          type="button"
          disabled={joining}
          onClick={() => void confirm(invite)}
          className="rounded bg-sky-600 px-3 py-1 text-white"
        >
          {t('joinTeam.confirm')}
        </button>
      </div>
      {joining && (
        <div
          role="status"
          className="fixed inset-0 z-50 flex items-center justify-center bg-white/70"
        >
          {t('joinTeam.loading')}
        </div>
      )}
    </SmallDialog>
  );
}
