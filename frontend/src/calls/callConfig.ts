// Whether a tenant offers calls: its call configuration has calls switched on and its provider
// ready, both strictly true.
import type { CallConfig } from '@/tenant/tenantTypes';

export function callsEnabled(config: CallConfig | null | undefined): boolean {
  return config?.enableCall === true && config.available === true;
}
