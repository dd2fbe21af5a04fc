// The room row's avatar and call badge over the kinds of room, with avatar files read from the
// in-process dev platform's avatar service.
import { screen, waitFor } from '@testing-library/react';
import { afterAll, beforeAll, describe, expect, it, vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { signInWithOtp } from '@/auth/testSupport';
import { readRoomCall } from '@/calls/roomCall';
import { initDatabase } from '@/db/dbLayer';
import {
  installPlatformShell,
  platformFetch,
  requestsOf,
  startPlatform,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { roomPreviewOf } from '../messages/previews';
import { avatarColorOf } from '../roomListRules';
import { renderRoomRow } from './roomRowRender';

// the avatar service knows this icon file; any other id is refused
const KNOWN_FILE = 'file-icon-crm';
const NOW = new Date(2026, 11, 16, 15, 30);

let platform: DevPlatform;
const realFetch = globalThis.fetch;

beforeAll(async () => {
  platform = await startPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp();
}, 60000);

afterAll(async () => {
  vi.unstubAllGlobals();
  await platform?.close();
});

const room = (overrides: Partial<ChatRoom>): ChatRoom => ({
  id: 'room-1',
  name: '王小明',
  roomType: 'SERVICES',
  status: 'serving',
  sessionStatus: 'AgentActive',
  agentId: 'e-me',
  updateTime: new Date(2026, 11, 16, 9, 5).toISOString(),
  ...overrides,
});

const renderRow = (value: ChatRoom) => renderRoomRow(value, { now: NOW });

const avatar = () => screen.getByTestId('room-avatar');
const rgbOf = (hex: string) => {
  const [r, g, b] = [1, 3, 5].map((at) => parseInt(hex.slice(at, at + 2), 16));
  return `rgb(${r}, ${g}, ${b})`;
};

describe('room row avatar', () => {
  it.each<[string, Partial<ChatRoom>, { kind: string; initial?: string; image?: string }]>([
    [
      'a personal room shows the product logo and its initial',
      { id: 'p', roomType: 'PERSON', name: '我的聊天室', avatarText: '我', avatar: KNOWN_FILE },
      { kind: 'logo', initial: '我' },
    ],
    [
      'the system room shows the product logo and its initial',
      { id: 's', roomType: 'SYSTEM', name: '系統聊天室', avatarText: '系' },
      { kind: 'logo', initial: '系' },
    ],
    [
      'a customer room with an http(s) picture shows it',
      { id: 'c1', avatar: 'https://cdn.example.test/a.png' },
      { kind: 'image', image: 'https://cdn.example.test/a.png' },
    ],
    [
      'a group with an avatar file shows the picture the avatar service gives',
      { id: 'g1', roomType: 'GROUP', name: '專案群', avatar: KNOWN_FILE },
      { kind: 'image', image: 'data:image/png;base64,' },
    ],
    [
      'a customer room without a picture shows the initial on its colour',
      { id: 'c2', name: '李四' },
      { kind: 'initial', initial: '李' },
    ],
    [
      'an avatar file the service refuses leaves the initial',
      { id: 'c3', name: 'Zoe', avatar: 'file-unknown' },
      { kind: 'initial', initial: 'Z' },
    ],
    [
      'an address of another scheme is not shown',
      { id: 'c4', name: 'Ann', avatar: 'javascript:alert(1)' },
      { kind: 'initial', initial: 'A' },
    ],
  ])('%s', async (_name, overrides, expected) => {
    const value = room(overrides);
    const { unmount } = renderRow(value);
    if (expected.kind === 'image') {
      await waitFor(() => expect(avatar().querySelector('img')).not.toBeNull());
      expect(avatar().querySelector('img')!.getAttribute('src')).toContain(expected.image);
    } else if (expected.kind === 'initial' && value.avatar) {
      // the service's refusal has come back before the row is read
      await waitFor(async () =>
        expect(
          (await requestsOf(platform, 'GetAvatarBase64')).some(
            (entry) =>
              (entry.variables?.request as { avatarId?: string } | undefined)?.avatarId ===
              value.avatar,
          ),
        ).toBe(true),
      );
    }
    expect(avatar().dataset.avatar).toBe(expected.kind);
    if (expected.kind === 'logo') {
      expect(screen.getByTestId('room-logo').querySelector('svg')).not.toBeNull();
      expect(avatar().querySelector('img')).toBeNull();
    }
    if (expected.initial) expect(avatar().textContent?.trim()).toBe(expected.initial);
    if (expected.kind === 'initial') {
      expect(avatar().style.backgroundColor).toBe(rgbOf(avatarColorOf(value.id)));
      expect(avatar().querySelector('img')).toBeNull();
    }
    unmount();
  });

  it('falls back to the initial when the picture does not load', async () => {
    renderRow(room({ id: 'c5', name: '陳', avatar: 'https://cdn.example.test/broken.png' }));
    const image = avatar().querySelector('img')!;
    image.dispatchEvent(new Event('error'));
    await waitFor(() => expect(avatar().dataset.avatar).toBe('initial'));
    expect(avatar().textContent).toBe('陳');
  });
});

// a call as the server lists it with the room
const running = readRoomCall({ callSessionId: 'call-1', roomId: 'room-1', status: 'Active' })!;

const eventMessage = (eventName: string): ChatMessage =>
  ({
    id: `m-${eventName}`,
    roomId: 'room-1',
    type: 'event',
    text: '',
    event: { eventName, text: '' },
    senderId: 'system',
    sender: 'system',
    createdAt: '2026-12-16T09:05:00.000Z',
  }) as unknown as ChatMessage;

const serverEvent = (eventName: string) =>
  JSON.stringify({ type: 'Event', sourceType: 'System', content: { eventName, event: eventName } });

describe('room row call badge', () => {
  it.each<[string, Partial<ChatRoom>, string | null]>([
    ['a running call', { call: running }, '通話中'],
    [
      'a running call over a call-event preview',
      { call: running, lastMessage: serverEvent('CallCreate') },
      '通話中',
    ],
    ['an ended call', { call: { ...running, endedTime: 1700000000000 } }, null],
    ['a call with a final status', { call: { ...running, status: 'Ended' } }, null],
    ['a call end as the server lists it', { lastMessage: serverEvent('CallEnd') }, '通話記錄'],
    [
      'a call create stored from a push',
      { lastMessage: roomPreviewOf(eventMessage('CallCreate')) },
      '通話記錄',
    ],
    [
      'a missed call stored from a push',
      { lastMessage: roomPreviewOf(eventMessage('CallTimeout')) },
      '通話記錄',
    ],
    ['another event', { lastMessage: serverEvent('AgentStop') }, null],
    [
      'a text',
      { lastMessage: JSON.stringify({ type: 'Text', content: { text: 'CallEnd' } }) },
      null,
    ],
    ['no preview', {}, null],
  ])('%s', (_name, overrides, badge) => {
    const { unmount } = renderRow(room(overrides));
    const shown = screen.queryByTestId('room-call-badge');
    expect(shown?.textContent ?? null).toBe(badge);
    unmount();
  });
});
