// Team invitation links: web addresses whose `data` parameter carries the invitation record
// encrypted under the build's invite-link key, and the QR images made from them.
import AES from 'crypto-js/aes';
import Base64 from 'crypto-js/enc-base64';
import Utf8 from 'crypto-js/enc-utf8';
import ECB from 'crypto-js/mode-ecb';
import Pkcs7 from 'crypto-js/pad-pkcs7';
import QRCode from 'qrcode';
import { buildSettings } from '@/api/environment';
import { runtimeConfigLoader, webHost } from '@/api/runtimeConfig';

export interface InviteRecord {
  code?: string;
  inviteCode?: string;
  joinType?: string;
  id?: string;
  serviceNumberId?: string;
  tenantId?: string;
  name?: string;
  [key: string]: unknown;
}

const KEY_SETTING = 'VITE_LUMO_INVITE_LINK_KEY';

/** The build's invite-link key: 16 ASCII digits, else null. */
export function inviteLinkKey(): string | null {
  const value = buildSettings[KEY_SETTING];
  return typeof value === 'string' && /^[0-9]{16}$/.test(value) ? value : null;
}

function cipherOptions() {
  return { mode: ECB, padding: Pkcs7 };
}

/** The universal-link host: the runtime configuration's, else the default web host. */
export async function resolveUniversalLinkHost(): Promise<string> {
  return webHost(undefined, await runtimeConfigLoader.load());
}

/** The invitation link of a record; fails when the build has no invite-link key. */
export function buildInviteLink(record: InviteRecord, host?: string): string {
  const key = inviteLinkKey();
  if (!key) throw new Error('invite link key is not configured');
  const cipher = AES.encrypt(JSON.stringify(record), Utf8.parse(key), cipherOptions());
  const base = host?.trim() || webHost();
  const query = new URLSearchParams({ data: Base64.stringify(cipher.ciphertext) });
  return `${base.replace(/\/+$/, '')}/open/invite?${query.toString()}`;
}

function decrypt(text: string, key: string): InviteRecord | null {
  try {
    const plain = AES.decrypt(text, Utf8.parse(key), cipherOptions()).toString(Utf8);
    if (!plain) return null;
    const value: unknown = JSON.parse(plain);
    return value && typeof value === 'object' && !Array.isArray(value)
      ? (value as InviteRecord)
      : null;
  } catch {
    return null;
  }
}

/** The record inside invite-link data (percent-encoded or not); null when it cannot be read. */
export function decodeInviteData(data: string): InviteRecord | null {
  const key = inviteLinkKey();
  const text = data.trim();
  if (!key || !text) return null;
  let decoded: string | null = null;
  try {
    decoded = decodeURIComponent(text);
  } catch {
    decoded = null;
  }
  return (decoded !== null ? decrypt(decoded, key) : null) ?? decrypt(text, key);
}

export const INVITE_QR_WIDTH = 300;
const INVITE_QR_MARGIN = 2;

/**
 * A QR code PNG of a link for a 300 px wide box, margin 2. Every module is the same whole number
 * of pixels (the largest that fits): stretched to exactly 300 px, a long link's modules come out
 * 4 and 5 pixels wide by turns, which scanners misread. Show it unscaled, centred in the box.
 */
export function inviteQrDataUrl(link: string): Promise<string> {
  const modules = QRCode.create(link).modules.size + 2 * INVITE_QR_MARGIN;
  return QRCode.toDataURL(link, {
    scale: Math.max(1, Math.floor(INVITE_QR_WIDTH / modules)),
    margin: INVITE_QR_MARGIN,
    color: { dark: '#000000', light: '#FFFFFF' },
  });
}
