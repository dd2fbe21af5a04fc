import sha256 from 'crypto-js/sha256';
import { getDesktopDeviceInfo } from '@/shell';
import { appVersionInfo, versionText } from './versionInfo';

export const DEVICE_ID_STORAGE_KEY = 'lumo-desktop-device-id';

/** Identifying facts of this client, sent percent-encoded in the "deviceData" header. Key order matters. */
export interface DeviceData {
  deviceName: string;
  deviceType: string;
  osType: 'mac' | 'windows' | 'pc';
  channel: 'LumoLite';
  language: string;
  uniqueId: string;
  bundleId: string;
  version: string;
}

/** What the shell reports; every field may be absent. */
export interface ShellDeviceFacts {
  deviceName?: string | null;
  deviceType?: string | null;
  osType?: string | null;
  uniqueId?: string | null;
}

export function browserDeviceType(userAgent: string): string {
  if (userAgent.includes('Chrome')) return 'Chrome Browser';
  if (userAgent.includes('Firefox')) return 'Firefox Browser';
  if (userAgent.includes('Safari')) return 'Safari Browser';
  if (userAgent.includes('Edge')) return 'Edge Browser';
  return 'Web Browser';
}

export function normalizeOsType(value: string | null | undefined): DeviceData['osType'] {
  const os = (value ?? '').trim().toLowerCase();
  if (os === 'mac' || os === 'macos') return 'mac';
  if (os === 'windows' || os === 'win') return 'windows';
  return 'pc';
}

export function normalizeLanguage(value: string | null | undefined): string {
  const lang = (value || 'zh-TW').toLowerCase().replace('_', '-');
  if (lang.startsWith('zh-tw') || lang.startsWith('zh-hant')) return 'zh-tw';
  if (lang.startsWith('zh-cn') || lang.startsWith('zh-hans') || lang.startsWith('zh')) return 'zh-cn';
  if (lang.startsWith('en')) return 'en-us';
  return 'zh-tw';
}

export function hashedUniqueId(nativeId: string): string {
  return sha256(`lumo-desktop-device:${nativeId.trim().toLowerCase()}`).toString().slice(0, 32);
}

function randomId(): string {
  const cryptoApi = globalThis.crypto as Crypto | undefined;
  if (cryptoApi && typeof cryptoApi.randomUUID === 'function') return cryptoApi.randomUUID();
  return `${Date.now()}-${Math.random().toString(16).slice(2)}`;
}

/** The stored fallback id, created and stored before first use. */
export function fallbackDeviceId(storage: Storage | undefined = globalThis.localStorage): string {
  const stored = storage?.getItem(DEVICE_ID_STORAGE_KEY);
  if (stored) return stored;
  const id = randomId();
  storage?.setItem(DEVICE_ID_STORAGE_KEY, id);
  return id;
}

function text(value: string | null | undefined): string {
  return typeof value === 'string' ? value : '';
}

export function buildDeviceData(
  facts: ShellDeviceFacts | null,
  environment: { userAgent: string; language: string | undefined; storage?: Storage },
): DeviceData {
  const shell = facts ?? {};
  const nativeId = text(shell.uniqueId).trim();
  return {
    deviceName: text(shell.deviceName) || 'Web Browser',
    deviceType: text(shell.deviceType) || browserDeviceType(environment.userAgent),
    osType: normalizeOsType(shell.osType),
    channel: 'LumoLite',
    language: normalizeLanguage(environment.language),
    uniqueId: nativeId ? hashedUniqueId(nativeId) : fallbackDeviceId(environment.storage ?? globalThis.localStorage),
    bundleId: appVersionInfo.appId,
    version: versionText(),
  };
}

let cached: Promise<DeviceData> | null = null;

async function shellFacts(): Promise<ShellDeviceFacts | null> {
  try {
    return (await getDesktopDeviceInfo()) as ShellDeviceFacts | null;
  } catch {
    return null;
  }
}

async function readDeviceData(): Promise<DeviceData> {
  return buildDeviceData(await shellFacts(), {
    userAgent: typeof navigator === 'undefined' ? '' : navigator.userAgent,
    language: typeof navigator === 'undefined' ? undefined : navigator.language,
  });
}

/**
 * Computed on first use and kept for the life of the page; callers that arrive while it is
 * computed share that one reading of the shell. A failed reading is not kept.
 */
export function getDeviceData(): Promise<DeviceData> {
  if (!cached) {
    const reading = readDeviceData();
    cached = reading;
    reading.catch(() => {
      if (cached === reading) cached = null;
    });
  }
  return cached;
}

export function resetDeviceDataForTests(): void {
  cached = null;
}
