// React Testing Library set-up for screens: the application's texts and a memory router.
import { render, type RenderOptions } from '@testing-library/react';
import type { ReactElement, ReactNode } from 'react';
import { I18nextProvider } from 'react-i18next';
import { MemoryRouter } from 'react-router-dom';
import { getI18n } from '@/i18n';

export interface ProviderOptions extends Omit<RenderOptions, 'wrapper'> {
  /** Router entries; the first is the current location. */
  route?: string | string[];
}

export function renderWithProviders(ui: ReactElement, options: ProviderOptions = {}) {
  const { route = '/', ...rest } = options;
  const entries = Array.isArray(route) ? route : [route];
  const Wrapper = ({ children }: { children: ReactNode }) => (
    <I18nextProvider i18n={getI18n()}>
      <MemoryRouter initialEntries={entries}>{children}</MemoryRouter>
    </I18nextProvider>
  );
  return render(ui, { wrapper: Wrapper, ...rest });
}
