// Sending the user's business card to the customer of a service room: the card source (the
// business-card feature fills it), the channel, the share link, and the two message forms (a
// Buttons template, or for LINE a JSON flex message with the template as the team's view).
import { useAuthStore } from '@/auth/authStore';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import type { SendInput } from '../chatMappers';
import { bossOwnerId, currentServiceNumberId } from '../chatScope';
import type { ChatMessage, ChatRoom, RoomMember } from '../chatTypes';
import { nonBlank } from '../messageContent';
import { sendMessage } from '../sending/sendMessage';

const log = createLogger('BusinessCard');

export const SENT_TO_CUSTOMER_KEY = 'chat.businessCard.sentToCustomer';

export interface BusinessCard {
  id: string;
  name?: string;
  avatarUrl?: string;
}

/** What the composer needs of the business-card feature. */
export interface BusinessCardSource {
  enabled(): Promise<boolean>;
  cardsOf(ownerId: string): Promise<BusinessCard[]>;
  shareLinkOf(card: BusinessCard): Promise<string | null>;
  /** The card's LINE flex message. */
  flexDataOf(card: BusinessCard): Promise<unknown>;
}

let source: BusinessCardSource | null = null;

export function registerBusinessCardSource(next: BusinessCardSource | null): void {
  source = next;
}

/** A failure whose text the composer shows as it is. */
export class BusinessCardError extends Error {
  constructor(
    message: string,
    readonly tone: 'info' | 'error' = 'error',
  ) {
    super(message);
    this.name = 'BusinessCardError';
  }
}

const text = (key: string) => translate(`chat:composer.businessCard.${key}`);

/** The session's channel: the room's, then the service check's last session. */
export function sessionChannelOf(room: ChatRoom): string | undefined {
  const own = (room as { lastSession?: { appointChannel?: unknown; channel?: unknown } })
    .lastSession;
  const checked = room.serviceRoomCheckData?.lastSession;
  return (
    nonBlank(own?.appointChannel) ??
    nonBlank(checked?.appointChannel) ??
    nonBlank(own?.channel) ??
    nonBlank(checked?.channel)
  );
}

/** The customer among the room's members: not the service number, no service/number type. */
export function customerMemberOf(room: ChatRoom, serviceNumberId: string): RoomMember | undefined {
  return room.members?.find((member) => {
    const type = (member.type ?? '').toLowerCase();
    return (
      member.memberId !== serviceNumberId && !type.includes('service') && !type.includes('number')
    );
  });
}

export function buttonsTemplateOf(card: BusinessCard, shareLink: string): Record<string, unknown> {
  const template: Record<string, unknown> = {
    type: 'Buttons',
    title: card.name ?? '',
    subTitle: text('subTitle'),
    actions: [{ type: 'Url', label: text('viewCard'), url: shareLink }],
  };
  if (nonBlank(card.avatarUrl)) template.imageUrl = card.avatarUrl;
  return template;
}

function teamView(serviceNumberId: string): Record<string, unknown> {
  return {
    visibilityType: 'IncludeMembers',
    memberIds: [serviceNumberId],
    messageType: 'Text',
    content: { i18nKey: SENT_TO_CUSTOMER_KEY, text: translate('chat:businessCard.sentToCustomer') },
  };
}

export interface CardMessageFacts {
  room: ChatRoom;
  serviceNumberId: string;
  channel: string;
  shareLink: string;
  flexData?: unknown;
}

/** The send input of a card, or null when a LINE card lacks its flex data or customer. */
export function businessCardInput(card: BusinessCard, facts: CardMessageFacts): SendInput | null {
  const buttons = buttonsTemplateOf(card, facts.shareLink);
  const view = teamView(facts.serviceNumberId);
  if (facts.channel.toUpperCase() !== 'LINE')
    return {
      roomId: facts.room.id,
      type: 'template',
      text: '',
      templateContent: { ...buttons, displayViews: [view] },
      appointChannel: facts.channel,
    };
  const customer = customerMemberOf(facts.room, facts.serviceNumberId);
  if (!facts.flexData || !customer) return null;
  return {
    roomId: facts.room.id,
    type: 'json',
    text: '',
    templateContent: {
      type: 'Json',
      data: facts.flexData,
      displayViews: [
        view,
        {
          visibilityType: 'IncludeMembers',
          memberIds: [customer.memberId],
          messageType: 'Template',
          content: buttons,
        },
      ],
    },
    appointChannel: facts.channel,
  };
}

export type CardSendSender = (input: SendInput) => Promise<ChatMessage | boolean | null>;

let sending = false;

/** Sends one card of the user (one send at a time). */
export async function sendBusinessCard(
  room: ChatRoom,
  card: BusinessCard,
  send: CardSendSender = sendMessage,
): Promise<void> {
  if (!source) throw new BusinessCardError(text('featureOff'), 'info');
  if (sending) return;
  sending = true;
  try {
    const channel = sessionChannelOf(room);
    if (!channel) throw new BusinessCardError(text('channelUnavailable'));
    const shareLink = nonBlank(await source.shareLinkOf(card));
    if (!shareLink) throw new BusinessCardError(text('shareLinkFailed'));
    const serviceNumberId = room.serviceNumberId ?? currentServiceNumberId() ?? '';
    const flexData = channel.toUpperCase() === 'LINE' ? await source.flexDataOf(card) : undefined;
    const input = businessCardInput(card, { room, serviceNumberId, channel, shareLink, flexData });
    if (!input) throw new BusinessCardError(text('sendFailed'));
    const sent = await send(input);
    if (!sent || (sent !== true && sent.status === 'failed'))
      throw new BusinessCardError(text('sendFailed'));
  } catch (error) {
    if (error instanceof BusinessCardError) throw error;
    log.warn('business card not sent', { roomId: room.id, error: String(error) });
    throw new BusinessCardError(text('sendFailed'));
  } finally {
    sending = false;
  }
}

export type CardChoice = { kind: 'sent' } | { kind: 'pick'; cards: BusinessCard[] };

/** The "電子名片" entry: one card is sent at once, several are offered to pick from. */
export async function offerBusinessCard(
  room: ChatRoom,
  send: CardSendSender = sendMessage,
): Promise<CardChoice> {
  if (!source || !(await source.enabled())) {
    log.info('business cards are off', { built: Boolean(source) });
    throw new BusinessCardError(text('featureOff'), 'info');
  }
  const owner = bossOwnerId() ?? room.ownerId ?? useAuthStore.getState().user?.id;
  const cards = owner ? await source.cardsOf(owner) : [];
  if (cards.length === 0) throw new BusinessCardError(text('none'), 'info');
  if (cards.length > 1) return { kind: 'pick', cards };
  await sendBusinessCard(room, cards[0]!, send);
  return { kind: 'sent' };
}
