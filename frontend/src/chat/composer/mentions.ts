// Mentions in the composer: the query before the caret, the candidates built from the room's
// members, their filter, inserting a chosen token, and the mentions a text still carries.
import type { ChatRoom, Mention, RoomMember } from '../chatTypes';

export interface MentionCandidate {
  id: string;
  kind: 'all' | 'member';
  memberId?: string;
  displayName: string;
  tokenText: string;
  mention: Mention;
}

export const ALL_CANDIDATE: MentionCandidate = {
  id: 'all',
  kind: 'all',
  displayName: 'All',
  tokenText: '@All',
  mention: { target: { kind: 'all', displayName: 'All' }, tokenText: '@All' },
};

const GONE_STATUSES = new Set(['delete', 'deleted', 'exit', 'exited', 'remove', 'removed']);
const ASSISTANT_PREFIX = /^(asst-|asst_|assst_|assistant-)/i;

/** Mentions are offered in business and team rooms. */
export const roomTakesMentions = (room: Pick<ChatRoom, 'roomType'>) =>
  room.roomType === 'BUSINESS' || room.roomType === 'SERVICE_MEMBER';

/** The query: what follows the last "@" before the caret, when it holds no white space. */
export function mentionQueryAt(text: string, caret: number): string | null {
  const before = text.slice(0, Math.max(0, Math.min(caret, text.length)));
  const at = before.lastIndexOf('@');
  if (at < 0) return null;
  const query = before.slice(at + 1);
  return /\s/.test(query) ? null : query;
}

const firstNonBlank = (...values: Array<string | undefined>) =>
  values.find((value) => typeof value === 'string' && value.trim() !== '')?.trim();

type MemberRecord = RoomMember & { accountId?: string; openId?: string };

/** The candidates of a member list: "@All" first, then each present member once. */
export function buildMentionCandidates(members: readonly MemberRecord[]): MentionCandidate[] {
  const byKey = new Map<string, MentionCandidate>();
  for (const member of members) {
    if (GONE_STATUSES.has((member.status ?? '').trim().toLowerCase())) continue;
    const id = firstNonBlank(
      member.memberId,
      member.id,
      member.accountId,
      member.openId,
      member.userInfo?.id,
    );
    if (!id) continue;
    const assistant = member.type?.toLowerCase() === 'assistant' || ASSISTANT_PREFIX.test(id);
    const key = assistant ? `assistant:${id.replace(ASSISTANT_PREFIX, '')}` : `member:${id}`;
    const displayName =
      firstNonBlank(
        member.userInfo?.name,
        member.accountId,
        member.openId,
        member.userInfo?.openId,
      ) ?? id;
    const existing = byKey.get(key);
    if (existing) {
      if (existing.displayName === existing.memberId && displayName !== id)
        byKey.set(key, candidateOf(existing.id, existing.memberId!, displayName));
      continue;
    }
    byKey.set(key, candidateOf(key, id, displayName));
  }
  if (byKey.size === 0) return [];
  return [ALL_CANDIDATE, ...byKey.values()];
}

function candidateOf(id: string, memberId: string, displayName: string): MentionCandidate {
  const tokenText = `@${displayName}`;
  return {
    id,
    kind: 'member',
    memberId,
    displayName,
    tokenText,
    mention: { target: { kind: 'member', memberId }, tokenText },
  };
}

export function filterMentionCandidates(
  candidates: readonly MentionCandidate[],
  query: string,
): MentionCandidate[] {
  const wanted = query.trim().toLowerCase();
  if (!wanted) return [...candidates];
  return candidates.filter((candidate) =>
    candidate.kind === 'all'
      ? ['all', '全部', '所有人'].some((word) => word.includes(wanted))
      : [candidate.displayName, candidate.tokenText.slice(1), candidate.memberId ?? ''].some(
          (field) => field.toLowerCase().includes(wanted),
        ),
  );
}

export interface TextWithCaret {
  text: string;
  caret: number;
}

/** The text after choosing `candidate`: the "@" and query replaced, or the token appended. */
export function insertMention(
  text: string,
  caret: number,
  candidate: MentionCandidate,
): TextWithCaret {
  const token = candidate.tokenText;
  const query = mentionQueryAt(text, caret);
  if (query === null) {
    const lead = text === '' || /\s$/.test(text) ? '' : ' ';
    const next = `${text}${lead}${token} `;
    return { text: next, caret: next.length };
  }
  const start = caret - query.length - 1;
  const after = text.slice(caret);
  const gap = /^[ \n]/.test(after) ? '' : ' ';
  const head = `${text.slice(0, start)}${token}${gap}`;
  return { text: `${head}${after}`, caret: head.length };
}

/** The chosen mentions whose token still occurs in the text. */
export const mentionsStillIn = (text: string, mentions: readonly Mention[]): Mention[] =>
  mentions.filter((mention) => text.includes(mention.tokenText));
