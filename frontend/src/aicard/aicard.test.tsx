// Business cards: the card rules, and the owner's cards on the team home against the in-process
// dev platform.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import { renderWithProviders } from '@/test/render';
import { TenantManagementPanel } from '@/tenant/admin';
import { installAicard } from './aicardStartup';
import { cardOf, styleOf, typeLabelOf, visibleContactLines } from './aicardTypes';
import { changedCount, formOf, updateRequestOf, validateForm } from './cardForm';

const card = (fields: Record<string, unknown>) => cardOf({ id: 'c1', ...fields })!;

describe('card rules', () => {
  const valid = formOf(card({ name: 'A', phone: '1' }));
  it.each([
    [{}, {}],
    [{ name: ' ' }, { name: '姓名不能為空' }],
    [{ phone: '' }, { phone: '電話不能為空' }],
    [{ email: 'a@b.c' }, {}],
    [{ email: 'a@b' }, { email: 'Email 格式不正確' }],
    [{ email: 'a b@c.d' }, { email: 'Email 格式不正確' }],
    [{ website: 'lumo.test' }, { website: '網址格式不正確' }],
    [{ website: 'https://lumo.test/a b' }, { website: '網址格式不正確' }],
    [{ website: 'HTTPS://lumo.test' }, {}],
    [{ webchatUrl: 'ftp://x' }, { webchatUrl: '電子名片網址格式不正確' }],
    [{ lineUrl: 'line.me/x' }, { lineUrl: 'LINE 連結格式不正確' }],
    [{ fbUrl: 'javascript:alert(1)' }, { fbUrl: 'Facebook 連結格式不正確' }],
    [{ igUrl: 'https://' }, { igUrl: 'Instagram 連結格式不正確' }],
  ])('%j is refused with %j', (fields, errors) => {
    expect(validateForm({ ...valid, ...fields })).toEqual(errors);
  });

  it('shows contact lines in order, each only when set and not hidden', () => {
    const lines = (fields: Record<string, unknown>) =>
      visibleContactLines(card(fields)).map((line) => line.kind);
    const all = { phone: '1', secondPhone: '2', email: 'e', address: 'a' };
    expect(lines(all)).toEqual(['phone', 'secondPhone', 'email', 'address']);
    expect(
      lines({
        ...all,
        phoneVisibility: 'HIDDEN',
        showSecondPhone: false,
        showEmail: false,
        showAddress: false,
      }),
    ).toEqual([]);
    expect(lines({ ...all, phone: '  ', phoneVisibility: 'COLLECTORS' })).toEqual([
      'secondPhone',
      'email',
      'address',
    ]);
  });

  it('styles and type labels fall back as the card record says', () => {
    expect(styleOf('ocean').accent).toBe('#2497a8');
    expect(styleOf('NEON').id).toBe('AICARD');
    expect(typeLabelOf('brand', 'teamHome')).toBe('個人品牌名片');
    expect(typeLabelOf('OTHER', 'teamHome')).toBe('名片');
    expect(typeLabelOf('OTHER', 'profile')).toBe('個人名片');
  });

  it('counts changes against the trimmed card and keeps what the editor does not show', () => {
    const original = card({
      name: ' A ',
      phone: '1',
      type: 'BRAND',
      taxId: ' 123 ',
      tags: ['x', 3, 'y'],
      customFields: { a: 1 },
    });
    const form = formOf(original);
    expect(form.name).toBe('A');
    expect(changedCount(original, form, false)).toBe(0);
    expect(changedCount(original, { ...form, title: 'CEO', showEmail: false }, true)).toBe(3);
    const request = updateRequestOf(original, { ...form, title: ' CEO ' }, '');
    expect(request).toMatchObject({
      id: 'c1',
      type: 'BRAND',
      title: 'CEO',
      taxId: '123',
      showTaxId: false,
      autoAgree: false,
      tags: ['x', 'y'],
      customFields: { a: 1 },
    });
    expect(request).not.toHaveProperty('avatarUrl');
  });
});

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
let platform: DevPlatform;

async function ownerOnTeamHome(): Promise<void> {
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  await installPlatformShell(platform);
  installAuth();
  installAicard();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp('912345678');
  await control(platform, 'requests', 'DELETE');
  renderWithProviders(<TenantManagementPanel host="home" />);
}

beforeEach(() => {
  restartPage();
});

describe('owner cards on the team home', () => {
  it('a slide per card after the profile; only the owner’s own card can be edited, and saving keeps its hidden fields', async () => {
    await control(devPlatform(), 'aicard', 'POST', { enabled: true });
    await ownerOnTeamHome();
    const slides = await screen.findByRole(
      'tablist',
      { name: '團隊主頁與電子名片' },
      { timeout: 15000 },
    );
    expect(within(slides).getAllByRole('tab')).toHaveLength(3);

    await userEvent.click(within(slides).getByRole('tab', { name: '第 3 張' }));
    expect(screen.getByRole('article', { name: '夥伴擁有者' })).toBeInTheDocument();
    expect(screen.queryByRole('button', { name: '編輯個人品牌名片' })).toBeNull();

    await userEvent.click(within(slides).getByRole('tab', { name: '第 2 張' }));
    const brand = screen.getByRole('article', { name: '示範擁有者' });
    expect(brand).toHaveTextContent('個人品牌名片');
    await userEvent.click(within(brand).getByRole('button', { name: '編輯個人品牌名片' }));

    const editor = screen.getByRole('form', { name: '編輯電子名片' });
    const title = within(editor).getByLabelText('名片職稱');
    await userEvent.clear(title);
    await userEvent.type(title, '執行長');
    expect(within(editor).getByRole('status')).toHaveTextContent('已修改 1 項 · 變更尚未送出');
    const avatar = new File([new Uint8Array([137, 80, 78, 71])], 'me.png', { type: 'image/png' });
    await userEvent.upload(within(editor).getByLabelText('頭像'), avatar);
    await userEvent.click(within(editor).getByRole('button', { name: '儲存' }));

    await waitFor(() => expect(screen.queryByRole('form', { name: '編輯電子名片' })).toBeNull());
    const sent = (await requestsOf(platform))
      .map((entry) => entry.operationName)
      .filter((name) => name === 'UploadAicardAvatar' || name === 'UpdateAicard');
    expect(sent).toEqual(['UploadAicardAvatar', 'UpdateAicard']);
    const [update] = await requestsOf(platform, 'UpdateAicard');
    expect(update.variables?.request).toMatchObject({
      id: 'card-owner-brand',
      title: '執行長',
      taxId: '12345678',
      tags: ['品牌', '示範'],
      avatarUrl: expect.stringMatching(/\/files\//),
    });
    await userEvent.click(
      within(await screen.findByRole('tablist', { name: '團隊主頁與電子名片' })).getByRole('tab', {
        name: '第 2 張',
      }),
    );
    expect(await screen.findByRole('article', { name: '示範擁有者' })).toHaveTextContent('執行長');
  }, 45000);

  it('a refused field stays in the editor with its text; nothing is sent', async () => {
    await control(devPlatform(), 'aicard', 'POST', { enabled: true });
    await ownerOnTeamHome();
    const slides = await screen.findByRole(
      'tablist',
      { name: '團隊主頁與電子名片' },
      { timeout: 15000 },
    );
    await userEvent.click(within(slides).getByRole('tab', { name: '第 2 張' }));
    await userEvent.click(screen.getByRole('button', { name: '編輯個人品牌名片' }));
    const editor = screen.getByRole('form', { name: '編輯電子名片' });
    await userEvent.type(within(editor).getByLabelText('網站'), 'lumo.test');
    await userEvent.click(within(editor).getByRole('button', { name: '儲存' }));
    expect(within(editor).getByText('網址格式不正確')).toBeInTheDocument();
    expect(within(editor).getByLabelText('網站')).toHaveValue('lumo.test');
    expect(await requestsOf(platform, 'UpdateAicard')).toHaveLength(0);
  }, 45000);

  it('with the feature off the team home shows no card section', async () => {
    await control(devPlatform(), 'aicard', 'POST', { enabled: false });
    await ownerOnTeamHome();
    await screen.findByText('示範秘書', undefined, { timeout: 15000 });
    await waitFor(async () =>
      expect(await requestsOf(platform, 'RuntimeConfig')).not.toHaveLength(0),
    );
    expect(screen.queryByRole('tablist', { name: '團隊主頁與電子名片' })).toBeNull();
    expect(await requestsOf(platform, 'AccountAicards')).toHaveLength(0);
  }, 45000);
});
