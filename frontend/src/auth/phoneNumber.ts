// Mobile numbers typed on the phone login: mainland numbers after "+86", else Taiwan numbers
// with an optional "+886" and an optional leading 0.
import type { PhoneNumber } from './authRepository';

export type PhoneParse =
  { ok: true; phone: PhoneNumber } | { ok: false; error: 'phoneRequired' | 'phoneInvalid' };

const MAINLAND = /^\+86(1[3-9]\d{9})$/;
const TAIWAN = /^0?(9\d{8})$/;

export function parsePhoneNumber(typed: string): PhoneParse {
  const compact = typed.replace(/[\s()-]/g, '');
  if (!compact) return { ok: false, error: 'phoneRequired' };
  const mainland = MAINLAND.exec(compact);
  if (mainland) return { ok: true, phone: { countryCode: '+86', mobile: mainland[1] } };
  const local = TAIWAN.exec(compact.startsWith('+886') ? compact.slice(4) : compact);
  if (local) return { ok: true, phone: { countryCode: '+886', mobile: local[1] } };
  return { ok: false, error: 'phoneInvalid' };
}

/** Six digits. */
export const isOtpCode = (code: string) => /^\d{6}$/.test(code.trim());
