import { render, screen, waitFor } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { I18nextProvider } from 'react-i18next';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { getI18n } from '@/i18n';
import { setLogSink } from '@/lib/logger';
import { registerShellLogSink } from '@/shell';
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
  const framesOnly = new Error('file is not a database');
  framesOnly.stack = 'init@app://localhost/assets/bootstrap.js:6:966';
  it.each([
    [withStack, 'Error: m\n  at x'],
    [withoutStack, 'only message'],
    [framesOnly, 'Error: file is not a database\ninit@app://localhost/assets/bootstrap.js:6:966'],
    [{ message: 'record' }, 'record'],
    ['text', 'text'],
  ])('shows %s', (error, expected) => {
    expect(errorDetails(error)).toBe(expected);
  });
});

describe('ErrorScreen', () => {
  afterEach(() => setLogSink(null));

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
    registerShellLogSink();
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

  describe('a damaged account database', () => {
    it.each([
      ['no damaged file', null, false],
      ['a damaged file', { fileName: 'lumo-acc.db' }, true],
    ])('with %s offers a rebuild: %s', async (_case, answer, offered) => {
      await installFakeShell({ commands: { db_damaged_file: () => answer } });
      renderScreen(new Error('创建数据库连接池失败: file is not a database'));
      // the retry is there either way; the notice only for a damaged file
      await screen.findByRole('button', { name: '重試' });
      if (offered) {
        expect(await screen.findByTestId('damaged-database')).toHaveTextContent('lumo-acc.db');
        expect(screen.getByRole('button', { name: '重建本機資料庫' })).toBeEnabled();
      } else {
        await waitFor(() => expect(screen.queryByTestId('damaged-database')).toBeNull());
      }
    });

    it('starts the page again once the file is rebuilt', async () => {
      const shell = await installFakeShell({
        commands: {
          db_damaged_file: () => ({ fileName: 'lumo-acc.db' }),
          db_rebuild: () => ({ fileName: 'lumo-acc.db', setAsideName: 'lumo-acc.db.damaged-x' }),
        },
      });
      const reload = renderScreen(new Error('x'));
      await userEvent.click(await screen.findByRole('button', { name: '重建本機資料庫' }));
      await waitFor(() => expect(reload).toHaveBeenCalledTimes(1));
      expect(shell.commandCalls('db_rebuild')).toHaveLength(1);
    });

    it('shows why a rebuild failed and lets it be tried again', async () => {
      await installFakeShell({
        commands: {
          db_damaged_file: () => ({ fileName: 'lumo-acc.db' }),
          db_rebuild: () => {
            throw '无法移开损坏的数据库文件: Permission denied';
          },
        },
      });
      const reload = renderScreen(new Error('x'));
      await userEvent.click(await screen.findByRole('button', { name: '重建本機資料庫' }));
      expect(await screen.findByRole('status')).toHaveTextContent(
        '重建本機資料庫失敗：无法移开损坏的数据库文件: Permission denied',
      );
      expect(screen.getByRole('button', { name: '重建本機資料庫' })).toBeEnabled();
      expect(reload).not.toHaveBeenCalled();
    });
  });
});
