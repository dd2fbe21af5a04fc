// The links the application is opened with: "lumo://open/…" and "lumo-desktop://open/…" for a
// chat room, a mini-app or a team invitation.
import { decodeInviteData } from './inviteLinks';

export type DeepLink =
  | {
      kind: 'chat';
      roomId: string;
      messageId: string | null;
      typeHint: string | null;
      tenantCode: string | null;
    }
  | { kind: 'pexo'; pexoId: string; param: string | null; tenantCode: string | null }
  | {
      kind: 'invite';
      code: string;
      tenantId: string | null;
      joinType: string | null;
      name: string | null;
    };

const SCHEMES = new Set(['lumo:', 'lumo-desktop:']);
const IDENTIFIER = /^[A-Za-z0-9._:-]{1,256}$/;
const TYPE_HINT = /^[A-Za-z][A-Za-z0-9-]{0,47}$/;
const PARAM_LIMIT = 4096;
const CODE_LIMIT = 1024;

export function isValidIdentifier(value: string): boolean {
  return IDENTIFIER.test(value);
}

/** An optional identifier: absent is null, present must be valid (else undefined: refused). */
function optionalIdentifier(query: URLSearchParams, name: string): string | null | undefined {
  const raw = query.get(name);
  if (raw === null) return null;
  const value = raw.trim();
  return isValidIdentifier(value) ? value : undefined;
}

function trimmedOrNull(query: URLSearchParams, name: string): string | null {
  const value = query.get(name)?.trim();
  return value ? value : null;
}

function parseChat(query: URLSearchParams): DeepLink | null {
  const roomId = (query.get('room_id') ?? '').trim();
  if (!isValidIdentifier(roomId)) return null;
  const messageId = optionalIdentifier(query, 'message_id');
  const tenantCode = optionalIdentifier(query, 'tenantCode');
  if (messageId === undefined || tenantCode === undefined) return null;
  const type = query.get('type')?.trim() ?? '';
  return {
    kind: 'chat',
    roomId,
    messageId,
    typeHint: TYPE_HINT.test(type) ? type : null,
    tenantCode,
  };
}

function parsePexo(query: URLSearchParams): DeepLink | null {
  const pexoId = (query.get('pexo_id') ?? '').trim();
  if (!isValidIdentifier(pexoId)) return null;
  const tenantCode = optionalIdentifier(query, 'tenantCode');
  if (tenantCode === undefined) return null;
  const param = query.get('param');
  if (param !== null && param.length > PARAM_LIMIT) return null;
  return { kind: 'pexo', pexoId, param, tenantCode };
}

function parseInvite(query: URLSearchParams): DeepLink | null {
  let code = trimmedOrNull(query, 'code');
  let tenantId = trimmedOrNull(query, 'tenantId');
  let joinType = trimmedOrNull(query, 'joinType');
  let name = trimmedOrNull(query, 'name');
  const data = query.get('data');
  if ((!code || !tenantId) && data) {
    const record = decodeInviteData(data);
    if (record) {
      const text = (value: unknown) =>
        typeof value === 'string' && value.trim() ? value.trim() : null;
      code ??= text(record.code) ?? text(record.inviteCode);
      tenantId ??= text(record.tenantId);
      joinType ??= text(record.joinType);
      name ??= text(record.name);
    }
  }
  // eslint-disable-next-line no-control-regex
  if (!code || code.length > CODE_LIMIT || /[\u0000-\u001f\u007f\s]/.test(code)) return null;
  return { kind: 'invite', code, tenantId, joinType, name };
}

/** The link a URL stands for; null for anything else. */
export function parseDeepLink(url: string): DeepLink | null {
  try {
    const parsed = new URL(url);
    if (!SCHEMES.has(parsed.protocol) || parsed.host !== 'open') return null;
    const query = parsed.searchParams;
    switch (parsed.pathname) {
      case '/chat':
        return parseChat(query);
      case '/pexo':
      case '/open/pexo':
        return parsePexo(query);
      case '/invite':
      case '/open/invite':
        return parseInvite(query);
      default:
        return null;
    }
  } catch {
    return null;
  }
}
