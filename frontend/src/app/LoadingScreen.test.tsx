import { act, render, screen } from '@testing-library/react';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import { LoadingScreen, SPIN_DELAY_MS } from './LoadingScreen';

const draw = () => (
  <I18nextProvider i18n={getI18n()}>
    <LoadingScreen messageKey="common:loadingScreen.initializingDataLayer" />
  </I18nextProvider>
);

afterEach(() => vi.useRealTimers());

describe('the loading screen', () => {
  it('shows its texts at once and turns its ring only once the start has lasted a while', () => {
    vi.useFakeTimers();
    const { rerender } = render(draw());
    expect(screen.getByText('正在初始化數據層...')).toBeInTheDocument();
    const ring = screen.getByTestId('loading-ring');
    act(() => vi.advanceTimersByTime(SPIN_DELAY_MS - 1));
    expect(ring).not.toHaveClass('animate-spin');
    // drawn again by the next start step: the same screen, its wait goes on
    rerender(draw());
    act(() => vi.advanceTimersByTime(1));
    expect(ring).toHaveClass('animate-spin');
  });
});
