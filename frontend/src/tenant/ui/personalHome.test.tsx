// The account profile page in the document, signed in against the in-process dev platform: the
// name edit and what it writes to the account database, and the errors the page shows.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it } from 'vitest';
import { useAuthStore } from '@/auth/authStore';
import { restartPage, signedInSession, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { PersonalHome } from './PersonalHome';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;

const ownerRows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');

beforeEach(async () => {
  restartPage();
  platform = devPlatform();
  shell = await signedInSession(platform);
}, 30000);

function renderProfile() {
  renderWithProviders(<PersonalHome />);
  return screen.getByRole('region', { name: '個人主頁' });
}

async function editName(page: HTMLElement, typed: string) {
  await userEvent.click(within(page).getByRole('button', { name: '修改名字' }));
  const input = within(page).getByRole('textbox');
  await userEvent.clear(input);
  if (typed) await userEvent.type(input, typed);
  await userEvent.click(within(page).getByRole('button', { name: '儲存' }));
  return input;
}

describe('account profile page', () => {
  it('saves an edited name: the page, the account row and the session row show it', async () => {
    // marked as old, so the rewrite shows in the row's time
    ownerRows('UPDATE auth_sessions SET updated_at = 1');
    const [before] = ownerRows('SELECT id, token FROM auth_sessions') as Array<{
      id: string;
      token: string;
    }>;
    const page = renderProfile();
    expect(within(page).getByText('示範擁有者')).toBeInTheDocument();
    await editName(page, '  新的名字 ');
    expect(await within(page).findByText('新的名字')).toBeInTheDocument();
    expect(within(page).queryByRole('textbox')).not.toBeInTheDocument();

    const [rename] = await requestsOf(platform, 'UpdateAccountName');
    expect(rename.variables).toEqual({ request: { name: '新的名字' } });
    expect(ownerRows('SELECT name FROM auth_accounts')).toEqual([{ name: '新的名字' }]);
    const sessions = ownerRows('SELECT id, token, updated_at FROM auth_sessions') as Array<{
      id: string;
      token: string;
      updated_at: number;
    }>;
    expect(sessions).toHaveLength(1);
    expect(sessions[0].token).toBe(before.token);
    expect(sessions[0].updated_at).toBeGreaterThan(1);
    expect(
      ownerRows("SELECT value FROM user_config WHERE key = 'current_user_id'").map((r) => r.value),
    ).toEqual(['acc-demo-owner']);
    expect(useAuthStore.getState().lastAccount?.name).toBe('新的名字');
  }, 30000);

  it('keeps an unchanged name without asking the server', async () => {
    const page = renderProfile();
    // the name as the server holds it now (an earlier case may have changed it)
    const current = useAuthStore.getState().authContext?.account.name ?? '';
    expect(within(page).getByText(current)).toBeInTheDocument();
    await editName(page, current);
    await waitFor(() => expect(within(page).queryByRole('textbox')).not.toBeInTheDocument());
    expect(await requestsOf(platform, 'UpdateAccountName')).toHaveLength(0);
  }, 30000);

  it.each([
    { typed: '   ', failure: null, shown: '名字不可為空' },
    {
      typed: '被拒的名字',
      failure: { kind: 'refusal', operationName: 'UpdateAccountName', msg: '名稱含有不允許的字' },
      shown: '名稱含有不允許的字',
    },
  ])(
    'shows "$shown" and keeps what was typed',
    async ({ typed, failure, shown }) => {
      if (failure) await control(platform, 'failures', 'POST', { ...failure, times: 1 });
      const [stored] = ownerRows('SELECT name FROM auth_accounts');
      const page = renderProfile();
      const input = await editName(page, typed);
      expect(await within(page).findByRole('alert')).toHaveTextContent(shown);
      expect(input).toHaveValue(typed);
      expect(ownerRows('SELECT name FROM auth_accounts')).toEqual([stored]);
    },
    30000,
  );

  it('refuses a chosen file that is not an image before any crop or upload', async () => {
    shell.on('plugin:dialog|open', () => '/home/user/notes.txt');
    shell.on('read_media_file_for_upload', () => ({
      name: 'notes.txt',
      mimeType: 'text/plain',
      size: 5,
      extension: 'txt',
      base64: btoa('notes'),
    }));
    const page = renderProfile();
    await userEvent.click(within(page).getByRole('button', { name: '更換頭像' }));
    expect(await within(page).findByRole('alert')).toHaveTextContent('請選擇圖片檔案');
    expect(within(page).queryByRole('slider')).not.toBeInTheDocument();
    expect(await requestsOf(platform, 'UpdateAccountAvatar')).toHaveLength(0);
  }, 30000);

  it('binds the address the server already holds, unbinds it, then checks a new one before sending a code', async () => {
    const page = renderProfile();
    // the server has an address for this account: "bind" takes it over without a dialog
    await userEvent.click(within(page).getByRole('button', { name: '綁定' }));
    expect(await within(page).findByText(/owner@demo\.lumo\.test/)).toBeInTheDocument();
    expect(screen.queryByRole('dialog')).not.toBeInTheDocument();
    await userEvent.click(within(page).getByRole('button', { name: '解除綁定' }));
    const confirm = await screen.findByRole('dialog', { name: '確定要解除電子郵件綁定嗎？' });
    await userEvent.click(within(confirm).getByRole('button', { name: '解除綁定' }));
    await userEvent.click(await within(page).findByRole('button', { name: '綁定' }));
    expect(within(page).queryByText(/owner@demo\.lumo\.test/)).not.toBeInTheDocument();
    expect(await requestsOf(platform, 'UnbindEmail')).toHaveLength(1);

    const dialog = await screen.findByRole('dialog', { name: '綁定電子郵件' });
    const [email] = within(dialog).getAllByRole('textbox');
    await userEvent.type(email, 'owner@example');
    await userEvent.click(within(dialog).getByRole('button', { name: '發送驗證碼' }));
    expect(await within(dialog).findByRole('alert')).toHaveTextContent('電子郵件格式不正確');
    expect(email).toHaveValue('owner@example');
    expect(await requestsOf(platform, 'RequestChangeEmailOtp')).toHaveLength(0);
  }, 30000);
});
