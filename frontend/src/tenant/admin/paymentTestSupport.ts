// Test support of the quota and robot tabs: the demo owner signed in against the in-process dev
// platform with fresh quota data, and the payment page settling an order as its buttons do.
import { vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { signInWithOtp } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import {
  control,
  installPlatformShell,
  platformFetch,
  type DevPlatform,
} from '@/test/devPlatformShell';

export const realFetch = globalThis.fetch;

/** Signs the demo owner in; `before` runs on the reseeded platform first. */
export async function signInOwner(
  platform: DevPlatform,
  before: () => Promise<unknown> = async () => undefined,
): Promise<void> {
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await control(platform, 'failures', 'DELETE');
  await control(platform, 'quota/reseed', 'POST');
  await before();
  await signInWithOtp('912345678');
  await control(platform, 'requests', 'DELETE');
}

/** Posts the payment page's button and returns the completion message the page posts. */
export async function settleOnPaymentPage(
  platform: DevPlatform,
  payUrl: string,
  action: 'pay' | 'cancel',
): Promise<unknown> {
  const response = await realFetch(`${platform.url}${new URL(payUrl).pathname}`, {
    method: 'POST',
    headers: { 'content-type': 'application/x-www-form-urlencoded' },
    body: `action=${action}`,
  });
  const html = await response.text();
  const json = /<script type="application\/json" id="payment-finished">(.*?)<\/script>/s.exec(html);
  if (!json?.[1]) throw new Error('the payment page posted no completion message');
  return JSON.parse(json[1]);
}
