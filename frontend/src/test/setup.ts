import '@testing-library/jest-dom/vitest';
import { cleanup } from '@testing-library/react';
import { afterEach } from 'vitest';
import { uninstallFakeShell } from './fakeShell';

// Tests read the texts of the default interface language.
Object.defineProperty(navigator, 'language', { value: 'zh-TW', configurable: true });

afterEach(() => {
  cleanup();
  uninstallFakeShell();
  localStorage.clear();
  sessionStorage.clear();
});
