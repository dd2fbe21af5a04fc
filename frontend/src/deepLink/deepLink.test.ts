import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  clearPendingDeepLink,
  handleDeepLinkUrls,
  resetDeepLinksForTests,
  subscribeDeepLinks,
} from './deepLinkListener';
import { buildInviteLink, decodeInviteData } from './inviteLinks';
import { parseDeepLink } from './parseDeepLink';

const KEY = '1234567890123456';

beforeEach(() => {
  vi.stubEnv('VITE_LUMO_INVITE_LINK_KEY', KEY);
  resetDeepLinksForTests();
});
afterEach(() => {
  vi.unstubAllEnvs();
});

const dataOf = (link: string) => new URL(link).searchParams.get('data') ?? '';

describe('parseDeepLink', () => {
  const long = (n: number) => 'a'.repeat(n);
  it.each([
    [
      'lumo://open/chat?room_id=r1',
      { kind: 'chat', roomId: 'r1', messageId: null, typeHint: null, tenantCode: null },
    ],
    [
      'lumo-desktop://open/chat?room_id=%20r.1%20&message_id=m:2&type=Service-1&tenantCode=T_1',
      { kind: 'chat', roomId: 'r.1', messageId: 'm:2', typeHint: 'Service-1', tenantCode: 'T_1' },
    ],
    [
      'lumo://open/chat?room_id=r1&type=9bad',
      { kind: 'chat', roomId: 'r1', messageId: null, typeHint: null, tenantCode: null },
    ],
    ['lumo://other/chat?room_id=r1', null],
    ['https://open/chat?room_id=r1', null],
    [
      `lumo://open/chat?room_id=${long(256)}`,
      { kind: 'chat', roomId: long(256), messageId: null, typeHint: null, tenantCode: null },
    ],
    [`lumo://open/chat?room_id=${long(257)}`, null],
    ['lumo://open/chat?room_id=a%2Fb', null],
    ['lumo://open/chat?room_id=r1&message_id=bad%20id', null],
    ['lumo://open/chat', null],
    ['lumo://open/pexo?pexo_id=p1', { kind: 'pexo', pexoId: 'p1', param: null, tenantCode: null }],
    [
      `lumo://open/open/pexo?pexo_id=p1&param=${long(4096)}`,
      { kind: 'pexo', pexoId: 'p1', param: long(4096), tenantCode: null },
    ],
    [`lumo://open/open/pexo?pexo_id=p1&param=${long(4097)}`, null],
    [
      'lumo-desktop://open/invite?code=ABC&name=%E5%9C%98%E9%9A%8A',
      { kind: 'invite', code: 'ABC', tenantId: null, joinType: null, name: '團隊' },
    ],
    ['lumo://open/invite?code=A%20B', null],
    ['lumo://open/invite?code=A%09B', null],
    [`lumo://open/invite?code=${long(1025)}`, null],
    ['lumo://open/invite', null],
    ['lumo://open/settings', null],
    ['not a url', null],
  ])('%s', (url, expected) => {
    expect(parseDeepLink(url)).toEqual(expected);
  });

  it('fills an invite from its data, inviteCode included', () => {
    const link = buildInviteLink(
      { inviteCode: 'INV-9', tenantId: 'tenant-x', joinType: 'JoinServiceNumber', name: 'X' },
      'https://links.test',
    );
    expect(parseDeepLink(`lumo://open/invite?data=${encodeURIComponent(dataOf(link))}`)).toEqual({
      kind: 'invite',
      code: 'INV-9',
      tenantId: 'tenant-x',
      joinType: 'JoinServiceNumber',
      name: 'X',
    });
  });
});

describe('invite links', () => {
  it('round-trips the record through the link, percent-encoded or not', () => {
    const record = { code: 'C1', tenantId: 't1', name: '示範' };
    const link = buildInviteLink(record, 'https://links.test/');
    expect(link.startsWith('https://links.test/open/invite?data=')).toBe(true);
    const data = dataOf(link);
    expect(decodeInviteData(data)).toEqual(record);
    expect(decodeInviteData(encodeURIComponent(data))).toEqual(record);
  });

  it('reads undecodable data as null', () => {
    expect(decodeInviteData('')).toBeNull();
    expect(decodeInviteData('not-base64-%%%')).toBeNull();
    vi.stubEnv('VITE_LUMO_INVITE_LINK_KEY', '6543210987654321');
    expect(decodeInviteData(dataOf(buildInviteLink({ code: 'x' }, 'https://h.test')))).toEqual({
      code: 'x',
    });
    const other = dataOf(buildInviteLink({ code: 'x' }, 'https://h.test'));
    vi.stubEnv('VITE_LUMO_INVITE_LINK_KEY', KEY);
    expect(decodeInviteData(other)).toBeNull();
  });
});

describe('the pending link', () => {
  it('reaches later subscribers until cleared; unsupported links reach nobody', () => {
    const seen: string[] = [];
    handleDeepLinkUrls(['lumo://open/chat?room_id=a%2Fb', 'lumo://open/chat?room_id=r9']);
    const stop = subscribeDeepLinks((link) =>
      seen.push(link.kind === 'chat' ? link.roomId : link.kind),
    );
    expect(seen).toEqual(['r9']);
    handleDeepLinkUrls('lumo://open/pexo?pexo_id=p');
    expect(seen).toEqual(['r9', 'pexo']);
    stop();
    let again: unknown = null;
    const link = parseDeepLink('lumo://open/pexo?pexo_id=p');
    subscribeDeepLinks((pending) => {
      again = pending;
      clearPendingDeepLink(pending);
    });
    expect(again).toEqual(link);
    let third: unknown = null;
    subscribeDeepLinks((pending) => (third = pending));
    expect(third).toBeNull();
  });
});
