// Team invitations: codes the Owner or a Manager issues for the boss service number. A new code
// of a service number retires the one before it; a verified code makes the caller a member.
import { randomBytes } from 'node:crypto';
import { Refusal } from '../refusal.mjs';
import { adminData, requireManager } from './admin.mjs';

const WEEK_MS = 7 * 86_400_000;
const CODE_ALPHABET = 'ABCDEFGHJKLMNPQRSTUVWXYZ23456789';
const invitationsByStore = new WeakMap();

/** Per store: code -> invitation, and the current code of each service number and type. */
function invitationData(store) {
  if (!invitationsByStore.has(store)) invitationsByStore.set(store, { byCode: new Map(), current: new Map() });
  return invitationsByStore.get(store);
}

const newCode = () => [...randomBytes(8)].map((byte) => CODE_ALPHABET[byte % CODE_ALPHABET.length]).join('');

function employeeQuotaExhausted(store) {
  const { quota } = adminData(store);
  const item = quota.items.find((entry) => String(entry.code).trim().toUpperCase() === 'EMPLOYEE_LIMIT');
  if (!item) return false;
  const over =
    Number.isFinite(item.used) && Number.isFinite(item.limit) ? item.used >= item.limit : Number(item.remaining) <= 0;
  return over && !quota.authorized;
}

/** An invitation issued here, by code; null when the code was never issued. */
export function issuedInvitation(store, code) {
  return invitationData(store).byCode.get(code) ?? null;
}

/** Verifies an issued code and makes the caller a member of its tenant. */
export function joinByInvitation(store, session, invitation) {
  if (invitation.retired || invitation.expireTime <= Date.now()) {
    throw new Refusal('邀請碼已失效', { code: 'INVITATION_EXPIRED' });
  }
  const tenant = store.tenantById(invitation.tenantId);
  if (store.isMember(session.accountId, tenant.id)) throw new Refusal('Member already exists', { code: 'MEMBER_EXISTS' });
  store.addMembership(session.accountId, tenant.id);
  return {
    code: invitation.code,
    tenantId: tenant.id,
    tenantName: tenant.name,
    serviceNumberId: invitation.serviceNumberId,
    type: invitation.type,
    expireTime: invitation.expireTime,
  };
}

export const invitationHandlers = {
  CreateInvitation({ request }, { store, session }) {
    const type = String(request?.type ?? 'JoinTenant');
    const serviceNumberId = String(request?.serviceNumberId ?? '');
    if (request?.tenantId !== session.tenantId) throw new Refusal('無此團隊', { code: 'TENANT_NOT_FOUND', status: 404 });
    requireManager(store, session, serviceNumberId);
    if (employeeQuotaExhausted(store)) {
      throw new Refusal('員工配額已滿，請先完成點數扣點授權', { code: 'QUOTA_AUTHORIZATION_REQUIRED', status: 403 });
    }
    const data = invitationData(store);
    const slot = `${serviceNumberId}\u0000${type}`;
    const previous = data.byCode.get(data.current.get(slot));
    if (previous) previous.retired = true;
    const invitation = {
      code: newCode(),
      type,
      tenantId: session.tenantId,
      serviceNumberId,
      expireTime: Date.now() + WEEK_MS,
      retired: false,
    };
    data.byCode.set(invitation.code, invitation);
    data.current.set(slot, invitation.code);
    return { code: invitation.code, text: invitation.code, type, expireTime: invitation.expireTime };
  },
};
