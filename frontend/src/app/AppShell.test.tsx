import { act, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import { AppShell } from './AppShell';

function renderShell() {
  return render(
    <I18nextProvider i18n={getI18n()}>
      <AppShell>
        <p>view</p>
      </AppShell>
    </I18nextProvider>,
  );
}

describe('AppShell', () => {
  it('shows the offline banner while the browser is offline', () => {
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const online = vi.spyOn(navigator, 'onLine', 'get').mockReturnValue(true);
    renderShell();
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
    online.mockReturnValue(false);
    act(() => {
      window.dispatchEvent(new Event('offline'));
    });
    expect(screen.getByRole('status')).toHaveTextContent('網路已中斷');
    online.mockReturnValue(true);
    act(() => {
      window.dispatchEvent(new Event('online'));
    });
    expect(screen.queryByRole('status')).not.toBeInTheDocument();
  });
});
