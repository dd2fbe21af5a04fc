// The customer's business cards in the profile panel, or the invitation to authorise or create
// one, sent into the customer's room on its session's channel.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { chatRepository } from '@/chat/chatRepository';
import { currentServiceNumberId } from '@/chat/chatScope';
import { nonBlank } from '@/chat/messageContent';
import { sendMessage } from '@/chat/sending/sendMessage';
import { findCustomerRoom } from '@/crm/chatSeam';
import type { CrmCustomerDetail } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';
import { SmallDialog } from '@/ui/SmallDialog';
import { visibleContactLines, type CustomerCardProfile } from '../aicardTypes';
import { asksAuthorization, inviteKindOf, inviteMessageOf, inviteUrlOf } from '../customerInvite';
import { CardFace } from './CardFace';
import { useCustomerCards } from './customerCards';

const log = createLogger('CustomerProfile');

export interface CustomerAicardSectionProps {
  accountId: string | null;
  tenantId: string | null;
  customerId: string;
  chatRoomId: string | null;
  loadDetail(): Promise<CrmCustomerDetail | null>;
}

async function sendInvite(
  profile: CustomerCardProfile,
  props: CustomerAicardSectionProps,
  unavailableText: string,
): Promise<void> {
  const room = await findCustomerRoom({
    customerId: props.customerId,
    chatRoomId: props.chatRoomId,
    loadDetail: props.loadDetail,
  });
  if (!room) return;
  const check = await chatRepository().checkServiceRoom(room.id);
  const session = (check?.lastSession ?? null) as Record<string, unknown> | null;
  const channel = nonBlank(session?.appointChannel) ?? nonBlank(session?.channel);
  if (!channel) return;
  const url = inviteUrlOf(profile);
  if (!url) {
    toast.error(unavailableText);
    return;
  }
  await sendMessage(
    inviteMessageOf({
      kind: inviteKindOf(profile),
      roomId: room.id,
      channel,
      url,
      serviceNumberId: room.serviceNumberId || currentServiceNumberId() || '',
    }),
  );
}

export function CustomerAicardSection(props: CustomerAicardSectionProps) {
  const { t } = useTranslation('aicard');
  const { state, reload } = useCustomerCards(props.accountId, props.tenantId);
  const [asking, setAsking] = useState(false);
  const [sending, setSending] = useState(false);

  if (!props.accountId || state.kind === 'disabled') return null;
  if (state.kind === 'loading') return <p role="status">{t('customer.loading')}</p>;
  if (state.kind === 'error') {
    return (
      <div role="alert" className="flex items-center gap-2">
        <span>{state.text || t('customer.loadFailed')}</span>
        <button type="button" onClick={() => void reload()}>
          {t('retry')}
        </button>
      </div>
    );
  }

  const { profile } = state;
  const authorize = asksAuthorization(profile);
  const unauthorized = profile.state === 'REGISTERED_UNAUTHORIZED';
  const inviteButton = (
    <button type="button" disabled={sending} onClick={() => setAsking(true)}>
      {sending
        ? t('customer.sending')
        : authorize
          ? t('customer.inviteAuthorize')
          : t('customer.inviteJoin')}
    </button>
  );
  const confirm = async () => {
    setAsking(false);
    setSending(true);
    try {
      await sendInvite(profile, props, t('customer.inviteUnavailable'));
    } catch (error) {
      log.warn('customer aicard invite failed', error);
    } finally {
      setSending(false);
    }
  };

  return (
    <div className="flex flex-col gap-2" data-testid="customer-aicard">
      {profile.cards.length === 0 ? (
        <div className="flex flex-col gap-1">
          <p>{unauthorized ? t('customer.notAuthorized') : t('customer.notJoined')}</p>
          {inviteButton}
        </div>
      ) : (
        profile.cards.map((card) => (
          <section key={card.id} aria-label={t('customer.slideTitle')}>
            <h4 className="text-sm font-medium">{t('customer.slideTitle')}</h4>
            <CardFace card={card} where="profile">
              {unauthorized && visibleContactLines(card).length === 0 && (
                <div className="px-3 text-sm">
                  <p>{t('customer.notAuthorized')}</p>
                  <p>{t('customer.guide')}</p>
                </div>
              )}
              {unauthorized && (
                <footer className="flex flex-col gap-1 border-t px-3 py-2 text-sm">
                  <p>{t('customer.guide')}</p>
                  {inviteButton}
                </footer>
              )}
            </CardFace>
          </section>
        ))
      )}
      <SmallDialog
        open={asking}
        title={authorize ? t('invite.authorize.confirmTitle') : t('invite.join.confirmTitle')}
        onClose={() => setAsking(false)}
      >
        <p>{authorize ? t('invite.authorize.confirmText') : t('invite.join.confirmText')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setAsking(false)}>
            {t('cancel')}
          </button>
          <button type="button" onClick={() => void confirm()}>
            {t('invite.send')}
          </button>
        </div>
      </SmallDialog>
    </div>
  );
}
