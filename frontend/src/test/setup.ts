import '@testing-library/jest-dom/vitest';
import { cleanup, configure } from '@testing-library/react';
import { afterEach } from 'vitest';
import { uninstallFakeShell } from './fakeShell';

// A loaded two-core machine can take several seconds to render what a fast one shows at once;
// waits end as soon as their condition holds, so a longer limit only costs time on a failure.
configure({ asyncUtilTimeout: 5000 });

// Tests read the texts of the default interface language.
Object.defineProperty(navigator, 'language', { value: 'zh-TW', configurable: true });

afterEach(() => {
  cleanup();
  uninstallFakeShell();
  localStorage.clear();
  sessionStorage.clear();
});
