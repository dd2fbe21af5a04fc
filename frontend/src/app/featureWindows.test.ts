// The features in a window other than main: the widget draws no login page, so no first screen
// is ever reported there (a file of its own, so that no earlier load has installed them).
import { afterEach, expect, it } from 'vitest';
import { viewScreenOf } from '@/host/screens';
import { featuresAfterFirstScreen } from './features';
import { setCurrentWindowLabel } from './windowLabel';

afterEach(() => setCurrentWindowLabel('main'));

it('load without waiting for a first screen', async () => {
  setCurrentWindowLabel('widget');
  const loaded = await Promise.race([
    featuresAfterFirstScreen().then(() => 'loaded'),
    new Promise((resolve) => setTimeout(() => resolve('still waiting'), 60_000)),
  ]);
  expect(loaded).toBe('loaded');
  expect(viewScreenOf('messages')).toBeDefined();
}, 120_000);
