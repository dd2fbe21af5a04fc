// Who I am in a room's call: my ids, my member id, my display name and this device's type.
import { getDeviceData } from '@/api/deviceData';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '@/tenant/tenantStore';
import type { CallCreateNotice, CallSession } from '../callTypes';

const log = createLogger('[ChatWindow]');

export const nonBlank = (value: string | null | undefined): value is string =>
  typeof value === 'string' && value.trim() !== '';

export interface MyCallIdentity {
  ids: ReadonlySet<string>;
  memberId: string | null;
  displayName: string;
}

export function myCallIdentity(session: CallSession | null): MyCallIdentity {
  const context = useTenantStore.getState().context;
  const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo ?? null;
  const ids = [employee?.id, employee?.accountId, context?.accountId, session?.participant.identity]
    .filter(nonBlank)
    .map((id) => id.trim());
  const name = employee?.name;
  return {
    ids: new Set(ids),
    memberId: nonBlank(employee?.id) ? employee.id.trim() : null,
    displayName: nonBlank(name) ? name.trim() : '我',
  };
}

/** This device's type, lower-cased; null when it cannot be read. */
export async function readDeviceType(failureText: string): Promise<string | null> {
  try {
    return (await getDeviceData()).osType.toLowerCase();
  } catch (error) {
    log.warn(failureText, { error: String(error) });
    return null;
  }
}

/**
 * A call notice of my own: started by one of my ids, the call this room holds, or, while I am in
 * a call here, started under my name.
 */
export function isOwnCallNotice(
  notice: CallCreateNotice,
  me: MyCallIdentity,
  activeCallIdHere: string | null,
): boolean {
  const initiator = notice.initiatorId?.trim();
  if (initiator && me.ids.has(initiator)) return true;
  if (activeCallIdHere === null) return false;
  return (
    notice.callSessionId === activeCallIdHere || notice.initiatorName?.trim() === me.displayName
  );
}
