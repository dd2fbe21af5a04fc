// What inviting a member starts with, decided from the employee quota, and how a failed code
// request is worded.
import type { InviteRecord } from '@/deepLink/inviteLinks';
import { isOverQuota, quotaItemOf, type QuotaItem, type QuotaOverview } from '../quotaOverview';
import type { AdminScope } from '../serviceNumber';

export const EMPLOYEE_LIMIT = 'EMPLOYEE_LIMIT';
export const JOIN_SERVICE_NUMBER = 'JoinServiceNumber';

export type InviteGate =
  | { kind: 'open' }
  /** Over the limit, deduction authorised: inviting costs points, confirmed first. */
  | { kind: 'deduction'; item: QuotaItem }
  /** Over the limit without authorisation: the reminder leading to the quota tab. */
  | { kind: 'reminder' };

/** A failed or missing overview does not stand in the way: the dialog opens. */
export function inviteGateOf(overview: QuotaOverview | null): InviteGate {
  const item = overview ? quotaItemOf(overview, EMPLOYEE_LIMIT) : undefined;
  if (!overview || !item || !isOverQuota(item)) return { kind: 'open' };
  return overview.authorized ? { kind: 'deduction', item } : { kind: 'reminder' };
}

const QUOTA_WORDS = ['配額', '额度', '額度', 'quota'];
const AUTHORIZATION_WORDS = ['授權', '授权', 'authorization', 'authorize'];

/** A refusal naming both a quota and an authorisation sends the user to the reminder. */
export function needsQuotaAuthorization(text: string): boolean {
  const lower = text.toLowerCase();
  return (
    QUOTA_WORDS.some((word) => lower.includes(word)) &&
    AUTHORIZATION_WORDS.some((word) => lower.includes(word))
  );
}

/** The record the invite link carries for a code of the boss service number. */
export function inviteRecordOf(code: string, scope: AdminScope): InviteRecord {
  return {
    code,
    inviteCode: code,
    joinType: JOIN_SERVICE_NUMBER,
    id: scope.profile.id,
    serviceNumberId: scope.profile.id,
    tenantId: scope.tenantId,
    name: scope.profile.name,
  };
}
