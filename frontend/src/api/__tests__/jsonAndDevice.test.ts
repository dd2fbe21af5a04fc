import { describe, expect, it, vi } from 'vitest';
import {
  browserDeviceType,
  buildDeviceData,
  DEVICE_ID_STORAGE_KEY,
  getDeviceData,
  hashedUniqueId,
  normalizeLanguage,
  normalizeOsType,
  resetDeviceDataForTests,
} from '../deviceData';
import { installFakeShell } from '@/test/fakeShell';
import { parseJsonTolerant } from '../jsonTolerant';
import { versionText } from '../versionInfo';

describe('parseJsonTolerant', () => {
  it.each([
    ['a lone backslash escape', '{"path":"C:\\x"}', { path: 'C:\\x' }],
    ['a short \\u', '{"a":"\\u12"}', { a: '\\u12' }],
    ['valid escapes untouched', '{"a":"\\n\\u0041\\\\"}', { a: '\nA\\' }],
  ])('reads %s', (_label, text, expected) => {
    expect(parseJsonTolerant(text)).toEqual(expected);
  });

  it('keeps the first error when nothing can be repaired', () => {
    expect(() => parseJsonTolerant('{"a":')).toThrow(SyntaxError);
  });
});

function memoryStorage(): Storage {
  const map = new Map<string, string>();
  return {
    getItem: (k) => map.get(k) ?? null,
    setItem: (k, v) => void map.set(k, v),
    removeItem: (k) => void map.delete(k),
    clear: () => map.clear(),
    key: (i) => [...map.keys()][i] ?? null,
    get length() {
      return map.size;
    },
  };
}

describe('DeviceData', () => {
  it.each([
    ['Mozilla Chrome/120 Edge/120', 'Chrome Browser'],
    ['Firefox/120', 'Firefox Browser'],
    ['Version/17 Safari/605', 'Safari Browser'],
    ['Edge/18', 'Edge Browser'],
    ['curl', 'Web Browser'],
  ])('user agent %s gives %s', (ua, type) => expect(browserDeviceType(ua)).toBe(type));

  it.each([
    [' MacOS ', 'mac'],
    ['mac', 'mac'],
    ['Win', 'windows'],
    ['web', 'pc'],
    ['linux', 'pc'],
    [undefined, 'pc'],
  ])('osType %s gives %s', (os, expected) => expect(normalizeOsType(os)).toBe(expected));

  it.each([
    ['zh-TW', 'zh-tw'],
    ['zh_Hant_HK', 'zh-tw'],
    ['zh-Hans', 'zh-cn'],
    ['zh', 'zh-cn'],
    ['en-GB', 'en-us'],
    ['ja-JP', 'zh-tw'],
    ['', 'zh-tw'],
  ])('language %s gives %s', (lang, expected) => expect(normalizeLanguage(lang)).toBe(expected));

  it('hashes native ids that differ only in spaces and case to the same 32 hex characters', () => {
    const a = hashedUniqueId(' ABCD-1234 ');
    expect(a).toBe(hashedUniqueId('abcd-1234'));
    expect(a).toMatch(/^[0-9a-f]{32}$/);
  });

  it('uses the stored fallback id for a blank native id, the same on a second run', () => {
    const storage = memoryStorage();
    const env = { userAgent: 'Chrome', language: 'en', storage };
    const first = buildDeviceData({ uniqueId: '  ' }, env);
    const second = buildDeviceData(null, env);
    expect(first.uniqueId).toBe(storage.getItem(DEVICE_ID_STORAGE_KEY));
    expect(second.uniqueId).toBe(first.uniqueId);
    expect(Object.keys(first)).toEqual(['deviceName', 'deviceType', 'osType', 'channel', 'language', 'uniqueId', 'bundleId', 'version']);
    expect(first).toMatchObject({ deviceName: 'Web Browser', deviceType: 'Chrome Browser', osType: 'pc', channel: 'LumoLite', language: 'en-us', version: '5.1.16-26102914' });
  });

  it('reads the shell once for callers that arrive together, and gives each the same data', async () => {
    resetDeviceDataForTests();
    let answer: (facts: unknown) => void = () => undefined;
    const shell = await installFakeShell({
      commands: {
        get_desktop_device_info: () => new Promise((resolve) => (answer = resolve)),
      },
    });
    const first = getDeviceData();
    const second = getDeviceData();
    await vi.waitFor(() => expect(shell.commandCalls('get_desktop_device_info')).toHaveLength(1));
    answer({ deviceName: 'desk-1', uniqueId: 'ABCD-1234', osType: 'linux' });
    const [a, b] = await Promise.all([first, second]);
    expect(a).toEqual(b);
    expect(a).toMatchObject({ deviceName: 'desk-1', uniqueId: hashedUniqueId('abcd-1234') });
    await expect(getDeviceData()).resolves.toEqual(a);
    expect(shell.commandCalls('get_desktop_device_info')).toHaveLength(1);
    resetDeviceDataForTests();
  });

  it.each([
    ['5.1.16', '26102914', '5.1.16-26102914'],
    ['5.1.16', 'N/A', '5.1.16'],
    ['5.1.16', '', '5.1.16'],
    ['5.1.16-beta.2', '77', '5.1.16-beta.2'],
  ])('version %s build %s is sent as %s', (version, build, expected) => {
    expect(versionText({ appName: 'Lumo Desktop', appId: 'x', version, build })).toBe(expected);
  });
});
