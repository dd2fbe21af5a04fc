// Sending a business card: both message forms, and the flow's refusals, against the in-process
// dev platform with a card source standing in for the business-card feature.
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import { loadRooms } from '../roomList/roomLoading';
import { resetChatStores } from '../roomList/scopeReset';
import { useRoomListStore } from '../stores/roomListStore';
import { whenChatIdle } from '../roomList/chatBackground';
import type { ChatRoom } from '../chatTypes';
import { signedInSecretary } from '../testSupport';
import {
  businessCardInput,
  offerBusinessCard,
  registerBusinessCardSource,
  type BusinessCard,
  type BusinessCardSource,
} from './businessCard';

const card: BusinessCard = { id: 'c1', name: '王小明', avatarUrl: 'https://img.example/a.png' };
const room = (overrides: Partial<ChatRoom> = {}): ChatRoom => ({
  id: 'svc-1',
  roomType: 'SERVICES',
  status: 'serving',
  serviceNumberId: 'sn-1',
  members: [
    { memberId: 'sn-1', type: 'ServiceNumber' },
    { memberId: 'agent-9', type: 'ServiceMember' },
    { memberId: 'cust-1', type: 'Contact' },
  ],
  ...overrides,
});
const buttons = {
  type: 'Buttons',
  title: '王小明',
  subTitle: '查看詳細資料請點擊查看電子名片',
  imageUrl: 'https://img.example/a.png',
  actions: [{ type: 'Url', label: '查看電子名片', url: 'https://card.example/c1' }],
};
const teamView = {
  visibilityType: 'IncludeMembers',
  memberIds: ['sn-1'],
  messageType: 'Text',
  content: { i18nKey: 'chat.businessCard.sentToCustomer', text: '已向客戶推送商務電子名片' },
};

describe('business card messages', () => {
  const facts = { room: room(), serviceNumberId: 'sn-1', shareLink: 'https://card.example/c1' };

  it('is a Buttons template with the team view on other channels', () => {
    expect(businessCardInput(card, { ...facts, channel: 'Facebook' })).toEqual({
      roomId: 'svc-1',
      type: 'template',
      text: '',
      templateContent: { ...buttons, displayViews: [teamView] },
      appointChannel: 'Facebook',
    });
  });

  it('is the flex message for LINE, the template shown to the customer member', () => {
    const flex = { type: 'bubble' };
    expect(businessCardInput(card, { ...facts, channel: 'LINE', flexData: flex })).toEqual({
      roomId: 'svc-1',
      type: 'json',
      text: '',
      templateContent: {
        type: 'Json',
        data: flex,
        displayViews: [
          teamView,
          {
            visibilityType: 'IncludeMembers',
            memberIds: ['cust-1'],
            messageType: 'Template',
            content: buttons,
          },
        ],
      },
      appointChannel: 'LINE',
    });
  });

  it.each<[string, Parameters<typeof businessCardInput>[1]]>([
    ['without flex data', { ...facts, channel: 'LINE' }],
    [
      'without a customer member',
      { ...facts, channel: 'LINE', flexData: {}, room: room({ members: [] }) },
    ],
  ])('is not built for LINE %s', (_name, given) => {
    expect(businessCardInput(card, given)).toBeNull();
  });
});

describe('offering the card', { timeout: 30000 }, () => {
  const devPlatform = withDevPlatform();
  const ROOM = 'room-svc-active-02';
  let platform: DevPlatform;
  const source = (
    cards: BusinessCard[],
    link: string | null = 'https://card.example/c1',
  ): BusinessCardSource => ({
    enabled: async () => true,
    cardsOf: async () => cards,
    shareLinkOf: async () => link,
    flexDataOf: async () => null,
  });
  const serviceRoom = (channel?: string): ChatRoom => ({
    ...useRoomListStore.getState().roomSnapshotsById[ROOM]!,
    serviceRoomCheckData: channel ? { lastSession: { appointChannel: channel } } : undefined,
  });

  beforeEach(async () => {
    platform = devPlatform();
    await signedInSecretary(platform);
    resetChatStores();
    await loadRooms();
    await whenChatIdle();
  }, 30000);
  afterEach(() => registerBusinessCardSource(null));

  it('says the feature is off while no card feature is there', async () => {
    await expect(offerBusinessCard(serviceRoom('Web'))).rejects.toThrow('電子名片功能暫未開放');
  });

  it.each<[string, BusinessCard[], string | null, string | undefined, string]>([
    ['no card', [], 'https://x', 'Web', '未設置名片'],
    ['no channel', [card], 'https://x', undefined, '當前渠道不可用'],
    ['no share link', [card], null, 'Web', '名片分享連結獲取失敗，請稍後重試'],
    ['a LINE card without flex data', [card], 'https://x', 'LINE', '電子名片發送失敗'],
  ])('refuses with %s', async (_name, cards, link, channel, message) => {
    registerBusinessCardSource(source(cards, link));
    await expect(offerBusinessCard(serviceRoom(channel))).rejects.toThrow(message);
    expect(await requestsOf(platform, 'SendMessage')).toEqual([]);
  });

  it('sends the only card at once and offers several to pick from', async () => {
    registerBusinessCardSource(source([card]));
    expect(await offerBusinessCard(serviceRoom('Web'))).toEqual({ kind: 'sent' });
    const [request] = await requestsOf(platform, 'SendMessage');
    expect(request!.variables!.request).toMatchObject({
      type: 'Template',
      appointChannel: 'Web',
      content: { type: 'Buttons', title: '王小明', actions: [{ url: 'https://card.example/c1' }] },
    });
    registerBusinessCardSource(source([card, { id: 'c2' }]));
    expect(await offerBusinessCard(serviceRoom('Web'))).toMatchObject({ kind: 'pick' });
  });
});
