// The invitation a customer gets to authorise or create a business card: its kind, and the
// Buttons message sent into the customer's room on the session's channel.
import { translate } from '@/i18n';
import type { SendInput } from '@/chat/chatMappers';
import type { CustomerCardProfile, InviteKind } from './aicardTypes';

export const inviteKindOf = (profile: CustomerCardProfile): InviteKind =>
  profile.invite?.kind ??
  (profile.state === 'REGISTERED_UNAUTHORIZED' ? 'AUTHORIZE_TENANT' : 'JOIN_TIVRA');

/** Whether the button asks for an authorisation (else for joining). */
export const asksAuthorization = (profile: CustomerCardProfile): boolean =>
  profile.invite?.kind === 'AUTHORIZE_TENANT' || profile.state === 'REGISTERED_UNAUTHORIZED';

/** The invite address, only when it is https. */
export function inviteUrlOf(profile: CustomerCardProfile): string | null {
  const text = profile.invite?.url?.trim();
  if (!text) return null;
  try {
    return new URL(text).protocol === 'https:' ? text : null;
  } catch {
    return null;
  }
}

const SENT_KEYS: Record<InviteKind, string> = {
  AUTHORIZE_TENANT: 'chat.businessCard.inviteAuthorize.sentToCustomer',
  JOIN_TIVRA: 'chat.businessCard.inviteJoin.sentToCustomer',
};

export function inviteMessageOf(input: {
  kind: InviteKind;
  roomId: string;
  channel: string;
  url: string;
  serviceNumberId: string;
}): SendInput {
  const which = input.kind === 'AUTHORIZE_TENANT' ? 'authorize' : 'join';
  const text = (key: string) => translate(`aicard:invite.${which}.${key}`);
  return {
    roomId: input.roomId,
    type: 'template',
    text: '',
    appointChannel: input.channel,
    templateContent: {
      type: 'Buttons',
      title: text('messageTitle'),
      subTitle: text('messageSubtitle'),
      actions: [{ type: 'Url', label: text('action'), url: input.url }],
      displayViews: [
        {
          visibilityType: 'IncludeMembers',
          memberIds: [input.serviceNumberId],
          messageType: 'Text',
          content: { i18nKey: SENT_KEYS[input.kind], text: text('sent') },
        },
      ],
    },
  };
}
