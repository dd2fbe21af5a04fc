import { getDeviceData } from './deviceData';
import { sessionTenantId, sessionToken } from './sessionAccess';

/** Current time in base 36 followed by up to eight base-36 digits of a random fraction, upper-cased. */
export function newTraceId(now: number = Date.now(), random: number = Math.random()): string {
  const fraction = random.toString(36).split('.')[1] ?? '';
  return `${now.toString(36)}${fraction.slice(0, 8)}`.toUpperCase();
}

/** Headers of every request, built anew each time. */
export async function getCommonHeaders(): Promise<Record<string, string>> {
  const headers: Record<string, string> = {
    deviceData: encodeURIComponent(JSON.stringify(await getDeviceData())),
    lumoMode: 'develop',
    'x-trace-id': newTraceId(),
  };
  const token = sessionToken();
  if (token) {
    headers.Authorization = `Bearer ${token}`;
    headers.satoken = token;
  }
  const tenantId = sessionTenantId();
  if (tenantId) headers['x-tenant-id'] = tenantId;
  return headers;
}
