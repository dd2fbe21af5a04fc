import { describe, expect, it } from 'vitest';
import { DEV_PLATFORM_ORIGIN } from '@/api/environment';
import { toPlatform, type DevPlatform } from './devPlatformShell';

describe('toPlatform', () => {
  // A test platform whose port begins with the default one's digits.
  const platform = { url: 'http://127.0.0.1:41803' } as DevPlatform;

  it.each([
    [`${DEV_PLATFORM_ORIGIN}/graphql`, 'http://127.0.0.1:41803/graphql'],
    [`${DEV_PLATFORM_ORIGIN}?a=1`, 'http://127.0.0.1:41803?a=1'],
    [DEV_PLATFORM_ORIGIN, 'http://127.0.0.1:41803'],
    [
      'http://127.0.0.1:41803/__control/tasks/reseed',
      'http://127.0.0.1:41803/__control/tasks/reseed',
    ],
    [`${DEV_PLATFORM_ORIGIN}9/files/a.png`, `${DEV_PLATFORM_ORIGIN}9/files/a.png`],
    ['https://www.example.com/promo', 'https://www.example.com/promo'],
  ])('%s goes to %s', (url, expected) => {
    expect(toPlatform(url, platform)).toBe(expected);
  });
});
