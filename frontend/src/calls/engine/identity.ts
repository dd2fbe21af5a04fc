// Participant identities: the media server's identities carry the member id after a tenant and a
// call prefix ("tenant_<t>_participant_<call>_<member>"); two identities are the same person when
// their member ids are equal.
import { memberIdPart as readMemberId } from '../notices/callIdentity';

// A call has few identities and each is read for every event: their member ids are kept.
const MEMBER_CACHE_LIMIT = 1024;
const memberCache = new Map<string, string | null>();

/** The member id part of an identity (as the notices read it), or null when it has none. */
export function memberIdPart(identity: string | null | undefined): string | null {
  const key = identity ?? '';
  const cached = memberCache.get(key);
  if (cached !== undefined) return cached;
  const member = readMemberId(key);
  if (memberCache.size >= MEMBER_CACHE_LIMIT) memberCache.clear();
  memberCache.set(key, member);
  return member;
}

export function identitiesMatch(
  a: string | null | undefined,
  b: string | null | undefined,
): boolean {
  if (!a || !b) return false;
  const member = memberIdPart(a);
  return (member !== null && member === memberIdPart(b)) || a === b;
}

// Each event of a video track reads its key: the keys are kept, by identity and track sid.
const keyCache = new Map<string, Map<string, string>>();

/** The key of one participant's track, the same for every identity of that member. */
export function trackKey(identity: string, trackSid: string): string {
  let bySid = keyCache.get(identity);
  if (!bySid) {
    if (keyCache.size >= MEMBER_CACHE_LIMIT) keyCache.clear();
    bySid = new Map();
    keyCache.set(identity, bySid);
  }
  let key = bySid.get(trackSid);
  if (key === undefined) {
    if (bySid.size >= MEMBER_CACHE_LIMIT) bySid.clear();
    key = `${memberIdPart(identity) ?? identity}:${trackSid}`;
    bySid.set(trackSid, key);
  }
  return key;
}
