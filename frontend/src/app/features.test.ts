import { afterEach, describe, expect, it } from 'vitest';
import { AUTH_STORAGE_KEY } from '@/auth/authStorage';
import { defaultBootstrapSteps } from './bootstrap';
import { viewScreens } from './routes';

afterEach(() => localStorage.clear());

describe('the features at start', () => {
  // The second start loads every feature's modules, which takes a while under test.
  it('wait for the first screen without a stored session, and come first with one', async () => {
    await defaultBootstrapSteps.initAuth();
    expect(viewScreens.messages).toBeUndefined();

    // A value that does not decrypt still counts as stored: the start keeps the features first.
    localStorage.setItem(AUTH_STORAGE_KEY, 'enc:v1:not-a-session');
    await defaultBootstrapSteps.initAuth();
    expect(viewScreens.messages).toBeDefined();
  }, 120_000);
});
