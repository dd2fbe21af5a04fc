import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { uninstallFakeShell } from './fakeShell';

// A loaded two-core machine can take many seconds to render what a fast one shows at once, or to
// answer a round trip to the platform. Waits end as soon as their condition holds, so the limit
// is only a guard: just under the test's own (20 s), so a wait that never ends still shows the
// document it looked at.
configure({ asyncUtilTimeout: 15000 });

// Tests read the texts of the default interface language.
Object.defineProperty(navigator, 'language', { value: 'zh-TW', configurable: true });

afterEach(() => {
  cleanup();
  uninstallFakeShell();
  localStorage.clear();
  sessionStorage.clear();
});
