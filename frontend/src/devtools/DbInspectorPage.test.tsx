import { fireEvent, screen, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, describe, expect, it } from 'vitest';
import { registerSessionAccess } from '@/api/sessionAccess';
import { freshDataLayer } from '@/db/testSupport';
import { renderWithProviders } from '@/test/render';
import { DbInspectorPage } from './DbInspectorPage';

afterEach(() => registerSessionAccess(null));

async function panelWithRows(count: number) {
  const { shell } = await freshDataLayer();
  for (let i = 0; i < count; i += 1) {
    shell.database!.raw('INSERT INTO search_history (id, keyword, timestamp) VALUES (?, ?, ?)', [
      `k${i}`,
      `word ${i}`,
      i,
    ]);
  }
  renderWithProviders(<DbInspectorPage />);
  return shell;
}

describe('DbInspectorPage', { timeout: 30000 }, () => {
  it('lists the tables with their row counts and filters them', async () => {
    await panelWithRows(3);
    const list = screen.getByRole('list', { name: '資料表' });
    const row = await within(list).findByRole(
      'button',
      { name: /search_history/ },
      { timeout: 10000 },
    );
    expect(row).toHaveTextContent('search_history3');
    expect(screen.getByText('SQLite 調試')).toBeInTheDocument();
    await userEvent.type(screen.getByRole('textbox', { name: '搜尋資料表' }), 'SEARCH_HIST');
    expect(within(list).getAllByRole('button')).toHaveLength(1);
  });

  it('refuses a table name outside letters, digits and underscores', async () => {
    await panelWithRows(0);
    await userEvent.type(screen.getByRole('textbox', { name: '資料表名稱' }), 'a;b');
    await userEvent.click(screen.getByRole('button', { name: '開啟' }));
    expect(await screen.findByRole('alert')).toHaveTextContent('表名僅支持字母、數字、下劃線');
  });

  it('pages 120 rows as three pages of 50', async () => {
    await panelWithRows(120);
    await userEvent.click(await screen.findByRole('button', { name: /search_history120/ }));
    expect(await screen.findByText('第 1 / 3 頁，共 120 筆')).toBeInTheDocument();
    const preview = await screen.findByRole('table', { name: '資料預覽' });
    expect(within(preview).getAllByRole('row')).toHaveLength(51);
    await userEvent.click(screen.getByRole('button', { name: '下一頁' }));
    await userEvent.click(screen.getByRole('button', { name: '下一頁' }));
    expect(await screen.findByText('第 3 / 3 頁，共 120 筆')).toBeInTheDocument();
    expect(
      within(screen.getByRole('table', { name: '資料預覽' })).getAllByRole('row'),
    ).toHaveLength(21);
    expect(screen.getByRole('button', { name: '下一頁' })).toBeDisabled();
  });

  it("runs the console with Ctrl+Enter and shows NULL, the row count and the shell's error text", async () => {
    await panelWithRows(0);
    const input = screen.getByRole('textbox', { name: 'SQL 語句' });
    fireEvent.change(input, { target: { value: 'SELECT 1 AS one, NULL AS empty_value' } });
    fireEvent.keyDown(input, { key: 'Enter', ctrlKey: true });
    expect(await screen.findByRole('status')).toHaveTextContent(/^1 筆，耗時 \d+ ms$/);
    const result = screen.getByRole('table', { name: '查詢結果' });
    expect(within(result).getByText('NULL')).toBeInTheDocument();
    fireEvent.change(input, { target: { value: 'SELEC nothing' } });
    await userEvent.click(screen.getByRole('button', { name: '執行' }));
    expect(await screen.findByRole('alert')).toHaveTextContent(/^Prepare failed: /);
  });
});
