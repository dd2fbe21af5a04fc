import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import { installFakeShell } from '@/test/fakeShell';
import { ErrorScreen, errorDetails } from './ErrorScreen';

function renderScreen(error: unknown, reload = vi.fn()) {
  render(
    <I18nextProvider i18n={getI18n()}>
      <ErrorScreen error={error} reload={reload} />
    </I18nextProvider>,
  );
  return reload;
}

describe('errorDetails', () => {
  const withStack = new Error('m');
  withStack.stack = 'Error: m\n  at x';
  const withoutStack = new Error('only message');
  withoutStack.stack = '';
  it.each([
    [withStack, 'Error: m\n  at x'],
    [withoutStack, 'only message'],
    [{ message: 'record' }, 'record'],
    ['text', 'text'],
  ])('shows %s', (error, expected) => {
    expect(errorDetails(error)).toBe(expected);
  });
});

describe('ErrorScreen', () => {
  it('reloads the page on retry', async () => {
    const reload = renderScreen(new Error('x'));
    await userEvent.click(screen.getByRole('button', { name: '重試' }));
    expect(reload).toHaveBeenCalledTimes(1);
  });

  it('toggles the developer tools and shows the log snapshot with troubleshooting lines', async () => {
    const shell = await installFakeShell({
      commands: {
        read_log_tail: () => 'backend tail',
        'plugin:webview|internal_toggle_devtools': () => null,
      },
    });
    renderScreen(new Error('x'));
    await userEvent.click(screen.getByRole('button', { name: '查看詳細資訊' }));
    await waitFor(() =>
      expect(screen.getByTestId('log-snapshot')).toHaveTextContent(
        '=== Backend Logs === backend tail',
      ),
    );
    expect(screen.getByText('日誌快照')).toBeInTheDocument();
    expect(screen.getByText('排查建議')).toBeInTheDocument();
    expect(shell.commandCalls('plugin:webview|internal_toggle_devtools')).toHaveLength(1);
  });

  it('says there are no logs in a plain browser', async () => {
    renderScreen('failure');
    await userEvent.click(screen.getByRole('button', { name: '查看詳細資訊' }));
    expect(await screen.findByTestId('log-snapshot')).toHaveTextContent('暫無可用日誌。');
  });
});
