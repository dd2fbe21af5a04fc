// Media identities carry the member id: "tenant_<tenant>_participant_<call>_<member>", with an
// optional "-<device>" at the end. These helpers compare them with the local participant.
import { DEVICE_TYPES } from './noticeFields';

const OPTIONAL = /^Optional\(([\s\S]*)\)$/;
const DEVICE_SUFFIX = new RegExp(`-(?:${DEVICE_TYPES.join('|')})$`);
const PARTICIPANT_MARK = '_participant_';

/** The identity without an "Optional(…)" wrapper, trimmed. */
export function unwrapIdentity(identity: string | null | undefined): string {
  const trimmed = (identity ?? '').trim();
  const inner = trimmed.match(OPTIONAL);
  return inner ? inner[1].trim() : trimmed;
}

/** The member id an identity carries, without its device suffix; null when it carries none. */
export function memberIdPart(identity: string | null | undefined): string | null {
  const unwrapped = unwrapIdentity(identity);
  if (!unwrapped.startsWith('tenant_')) return null;
  const mark = unwrapped.indexOf(PARTICIPANT_MARK);
  if (mark < 0) return null;
  const afterMark = unwrapped.slice(mark + PARTICIPANT_MARK.length);
  const separator = afterMark.indexOf('_');
  if (separator < 0) return null;
  const member = afterMark
    .slice(separator + 1)
    .trim()
    .replace(DEVICE_SUFFIX, '');
  return member || null;
}

/** How an identity is shown and merged: its member id (or the local identity), else itself. */
export function displayIdentity(identity: string, localIdentity?: string | null): string {
  const member = memberIdPart(identity);
  if (member !== null) return localIdentity && member === localIdentity ? localIdentity : member;
  return unwrapIdentity(identity);
}

/**
 * Whether `identity` is the local participant (on this or another device). A member id counts at
 * the local identity's end only as its own segment ("…_15" is not member "5").
 */
export function isSamePerson(identity: string, localIdentity: string | null | undefined): boolean {
  if (!localIdentity) return false;
  const remote = unwrapIdentity(identity);
  const local = unwrapIdentity(localIdentity);
  if (!remote || !local) return false;
  if (remote === local) return true;
  const remoteMember = memberIdPart(remote);
  const localMember = memberIdPart(local);
  if (remoteMember !== null && localMember !== null && remoteMember === localMember) return true;
  if (displayIdentity(remote, local) === local) return true;
  if (remoteMember === null) return false;
  return local === remoteMember || local.endsWith(`_${remoteMember}`);
}

/** Identities that look like the system's own rather than a person's. */
export function isSystemLookingIdentity(identity: string): boolean {
  const lower = identity.toLowerCase();
  return (
    lower.includes('_call_') ||
    lower.startsWith('tenant_') ||
    lower.startsWith('tenant-') ||
    lower.startsWith('call_') ||
    lower.startsWith('call-')
  );
}
