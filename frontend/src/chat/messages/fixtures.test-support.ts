// Small message and room builders shared by the message rendering tests.
import type { ChatMessage, ChatRoom } from '../chatTypes';
import type { Viewer } from './displayModel';

export const T0 = Date.UTC(2026, 11, 15, 9, 0, 0);
export const MINUTE = 60000;

export const msg = (over: Partial<ChatMessage> = {}): ChatMessage => ({
  id: over.id ?? 'm1',
  roomId: 'r1',
  sender: 'customer',
  type: 'text',
  text: 'hello',
  createdAt: T0,
  status: 'sent',
  ...over,
});

export const room = (over: Partial<ChatRoom> = {}): ChatRoom => ({
  id: 'r1',
  name: 'Room',
  roomType: 'SERVICES',
  status: 'serving',
  ...over,
});

export const viewer = (over: Partial<Viewer> = {}): Viewer => ({
  ownIds: new Set(['e-me', 'acc-me']),
  employeeName: 'Mei',
  userName: 'mei-account',
  bossOwnerId: 'e-boss',
  serviceNumberName: 'Demo Shop',
  employeeNameOf: (id) => ({ 'e-al': 'Al', 'e-boss': 'Boss' })[id],
  ...over,
});
