import { afterEach, describe, expect, it } from 'vitest';
import { AUTH_STORAGE_KEY } from '@/auth/authStorage';
import { viewScreenOf } from '@/host/screens';
import { defaultBootstrapSteps } from './bootstrap';
import { setCurrentWindowLabel } from './windowLabel';

afterEach(() => {
  localStorage.clear();
  setCurrentWindowLabel('main');
});

describe('the features at start', () => {
  // The last start loads every feature's modules, which takes a while under test.
  it('wait for the first screen in the main window, stored session or not, and come first in another window with one', async () => {
    await defaultBootstrapSteps.initAuth();
    expect(viewScreenOf('messages')).toBeUndefined();

    // A value that does not decrypt still counts as stored.
    localStorage.setItem(AUTH_STORAGE_KEY, 'enc:v1:not-a-session');
    await defaultBootstrapSteps.initAuth();
    expect(viewScreenOf('messages')).toBeUndefined();

    setCurrentWindowLabel('widget');
    await defaultBootstrapSteps.initAuth();
    expect(viewScreenOf('messages')).toBeDefined();
  }, 120_000);
});
