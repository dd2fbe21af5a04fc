import { describe, expect, it } from 'vitest';
import {
  callShareWindowLoaderOf,
  isCallShareLabel,
  loginScreenOf,
  preloadSignedInViews,
  registerCallShareWindow,
  registerLoginScreen,
  registerViewScreen,
  setSignedInPreload,
  viewScreenOf,
} from './screens';

const First = () => null;
const Second = () => null;

describe('screen registrations', () => {
  it.each([
    {
      what: 'a view screen',
      register: (screen: typeof First) => registerViewScreen('tasks', screen),
      read: () => viewScreenOf('tasks') ?? null,
    },
    {
      what: 'the login screen',
      register: (screen: typeof First) => registerLoginScreen(screen),
      read: () => loginScreenOf(),
    },
  ])('$what is read back, and taking back an older one keeps the newer', ({ register, read }) => {
    expect(read()).toBeNull();
    const takeBackFirst = register(First);
    expect(read()).toBe(First);
    const takeBackSecond = register(Second);
    takeBackFirst();
    expect(read()).toBe(Second);
    takeBackSecond();
    expect(read()).toBeNull();
  });

  it('keeps the call-share pages by window label', async () => {
    const takeBack = registerCallShareWindow('call-share-members', async () => ({
      default: First,
    }));
    expect(callShareWindowLoaderOf('call-share-controls')).toBeUndefined();
    expect((await callShareWindowLoaderOf('call-share-members')?.())?.default).toBe(First);
    takeBack();
    expect(callShareWindowLoaderOf('call-share-members')).toBeUndefined();
  });

  it.each([
    ['call-share-controls', true],
    ['call-share-members', true],
    ['main', false],
    ['call-share', false],
  ])('"%s" is a call-share window: %s', (label, expected) => {
    expect(isCallShareLabel(label)).toBe(expected);
  });
});

describe('preloadSignedInViews', () => {
  it("runs the application's preload once it has said how", async () => {
    await expect(preloadSignedInViews()).resolves.toBeUndefined();
    let runs = 0;
    setSignedInPreload(async () => {
      runs += 1;
    });
    await preloadSignedInViews();
    expect(runs).toBe(1);
    setSignedInPreload(async () => {
      throw new Error('chunk missing');
    });
    await expect(preloadSignedInViews()).rejects.toThrow('chunk missing');
    setSignedInPreload(null);
  });
});
