// The channels tab and the Meta authorisation against the in-process dev platform.
import { act, screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { installAuth } from '@/auth/authStartup';
import { restartPage, signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { initDatabase } from '@/db/dbLayer';
import { clearLogEntries, getLogEntries, installConsoleLogger } from '@/lib/logger';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { TenantManagementPanel } from '../index';
import { resetServiceSettingsForTests } from '../serviceSettings';
import { isAllowedAuthorizeUrl, metaPollOutcome } from './channelRules';
import { MetaCancelledError, authorizeAndBindMeta } from './metaAuthorization';

describe('channel rules', () => {
  it.each([
    ['https://www.facebook.com/dialog/oauth?state=1', true],
    ['http://127.0.0.1:4180/meta/authorize?state=1', true],
    ['http://example.com/meta', false],
    ['https://user:pw@example.com/', false],
    ['javascript:alert(1)', false],
    ['not a url', false],
    [undefined, false],
  ])('authorisation page %s may open: %s', (url, expected) => {
    expect(isAllowedAuthorizeUrl(url)).toBe(expected);
  });

  it.each([
    [{ status: 'Pending' }, { kind: 'pending' }],
    [{ status: 'Completed' }, { kind: 'failed', text: 'Meta 授權完成，但未取得可綁定帳號' }],
    [
      { status: 'Failed', errorMessage: ' 使用者拒絕 ' },
      { kind: 'failed', text: '使用者拒絕' },
    ],
    [{ status: 'Failed' }, { kind: 'failed', text: 'Meta 授權失敗' }],
    [{ status: 'Expired' }, { kind: 'failed', text: 'Meta 授權已逾時，請重新操作' }],
  ])('a polled %j means %j', (fields, outcome) => {
    expect(metaPollOutcome({ state: 's', accounts: [], ...fields })).toEqual(outcome);
  });
});

const devPlatform = withDevPlatform();
const realFetch = globalThis.fetch;
const OWNER = '912345678';
let platform: DevPlatform;
let shell: FakeShell;

async function ownerSignedIn(): Promise<void> {
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  shell = await installPlatformShell(platform);
  installAuth();
  await initDatabase();
  await initializeDataClient({ dataMode: 'real' });
  await signInWithOtp(OWNER);
  await control(platform, 'channels/reset', 'POST');
  await control(platform, 'requests', 'DELETE');
}

async function openChannelsTab(): Promise<void> {
  renderWithProviders(<TenantManagementPanel host="home" />);
  await userEvent.click(
    await screen.findByRole('tab', { name: '社群通訊串接' }, { timeout: 15000 }),
  );
  await screen.findByRole('listitem', { name: 'LINE OA' });
}

// cards sit behind an open dialog too
const card = (name: string) => screen.getByRole('listitem', { name, hidden: true });
const operationsSent = async () =>
  (await requestsOf(platform)).map((entry) => entry.operationName).filter(Boolean);

beforeEach(() => {
  restartPage();
  resetServiceSettingsForTests();
  installConsoleLogger();
  clearLogEntries();
});
afterEach(() => {
  vi.useRealTimers();
});

describe('the channels tab', () => {
  it('shows the seeded channels and their counts; no secret reaches the page, storage or the log', async () => {
    await ownerSignedIn();
    await openChannelsTab();
    expect(screen.getByRole('status', { name: '渠道綁定狀態' })).toHaveTextContent(
      '已綁定 2 個 · 未綁定 2 個',
    );
    expect(card('LINE OA')).toHaveAttribute('data-bound', 'true');
    expect(card('Facebook Messenger')).toHaveAttribute('data-bound', 'false');
    const everything = [
      document.body.innerHTML,
      JSON.stringify({ ...localStorage }),
      JSON.stringify(getLogEntries()),
    ].join('\n');
    expect(everything).toContain('line-tenant-demo');
    expect(everything).not.toContain('line-secret-tenant-demo');
    expect(everything).not.toContain('line-login-secret-tenant-demo');
  }, 45000);

  it('unbinds LINE Login in two confirmed steps while LINE OA is bound, LINE OA first', async () => {
    await ownerSignedIn();
    await openChannelsTab();
    await userEvent.click(within(card('LINE Login')).getByRole('button', { name: '解除綁定' }));
    const warning = await screen.findByRole('dialog', { name: '解除綁定' });
    expect(warning).toHaveTextContent('需先解除 LINE OA 綁定');
    await userEvent.click(within(warning).getByRole('button', { name: '解除 LINE OA 綁定' }));
    await waitFor(() => expect(card('LINE OA')).toHaveAttribute('data-bound', 'false'));
    const confirm = screen.getByRole('dialog', { name: '解除綁定' });
    expect(confirm).toHaveTextContent('確定要解除 LINE Login 的綁定嗎？');
    await userEvent.click(within(confirm).getByRole('button', { name: '解除綁定' }));
    await waitFor(() => expect(card('LINE Login')).toHaveAttribute('data-bound', 'false'));
    const unbinds = (await operationsSent()).filter((name) => name?.startsWith('Unbind'));
    expect(unbinds).toEqual(['UnbindLineChannel', 'UnbindLineLoginChannel']);
    // LINE OA now waits for LINE Login
    expect(within(card('LINE OA')).getByRole('button', { name: '綁定' })).toBeDisabled();
  }, 45000);

  it('binds LINE OA with a secret field that is never prefilled and is cleared after the bind', async () => {
    await ownerSignedIn();
    await openChannelsTab();
    await userEvent.click(within(card('LINE OA')).getByRole('button', { name: '解除綁定' }));
    await userEvent.click(
      within(await screen.findByRole('dialog')).getByRole('button', { name: '解除綁定' }),
    );
    await waitFor(() => expect(card('LINE OA')).toHaveAttribute('data-bound', 'false'));
    await userEvent.click(within(card('LINE OA')).getByRole('button', { name: '綁定' }));
    const secret = within(card('LINE OA')).getByLabelText('Channel Secret');
    expect(secret).toHaveAttribute('type', 'password');
    expect(secret).toHaveValue('');
    await userEvent.type(within(card('LINE OA')).getByLabelText('Provider ID'), 'p-9');
    await userEvent.type(within(card('LINE OA')).getByLabelText('Channel ID'), 'c-9');
    await userEvent.type(secret, 'typed-secret');
    await userEvent.click(within(card('LINE OA')).getByRole('button', { name: '綁定' }));
    await waitFor(() => expect(card('LINE OA')).toHaveAttribute('data-bound', 'true'));
    const [bind] = await requestsOf(platform, 'BindLineChannel');
    expect(bind.variables).toEqual({
      request: {
        providerId: 'p-9',
        channelId: 'c-9',
        channelSecret: 'typed-secret',
        serviceNumberId: 'sn-demo-boss',
      },
    });
    expect(document.body.innerHTML).not.toContain('typed-secret');
  }, 45000);

  it('the group switch sends one change at a time; turning it on asks first', async () => {
    await ownerSignedIn();
    await openChannelsTab();
    const toggle = within(card('LINE OA')).getByRole('switch');
    expect(toggle).toBeChecked();
    await act(async () => {
      toggle.click();
      toggle.click();
    });
    await waitFor(() => expect(within(card('LINE OA')).getByRole('switch')).not.toBeChecked());
    expect(await requestsOf(platform, 'SetLineGroupSendConfig')).toHaveLength(1);
    await userEvent.click(within(card('LINE OA')).getByRole('switch'));
    const confirm = await screen.findByRole('dialog', { name: '確認開啟 LINE 群組主動推送' });
    expect(await requestsOf(platform, 'SetLineGroupSendConfig')).toHaveLength(1);
    await userEvent.click(within(confirm).getByRole('button', { name: '我已明白了解計費風險' }));
    await waitFor(() => expect(within(card('LINE OA')).getByRole('switch')).toBeChecked());
    const sent = await requestsOf(platform, 'SetLineGroupSendConfig');
    expect(sent.map((entry) => entry.variables)).toEqual([
      { request: { serviceNumberId: 'sn-demo-boss', allowLineGroupSend: false } },
      { request: { serviceNumberId: 'sn-demo-boss', allowLineGroupSend: true } },
    ]);
  }, 45000);

  it('Facebook: the authorisation page opens, the control completes it and the card turns bound', async () => {
    await ownerSignedIn();
    await openChannelsTab();
    await userEvent.click(within(card('Facebook Messenger')).getByRole('button', { name: '綁定' }));
    const dialog = await screen.findByRole('dialog', { name: '綁定 Facebook Messenger' });
    await userEvent.click(within(dialog).getByRole('button', { name: '開始授權' }));
    await within(dialog).findByText('等待 Meta 授權完成…');
    // the dialog waits from the click; the page opens once the session is created
    await waitFor(() => {
      const opened = shell.calls.filter((entry) => entry.cmd === 'open_path');
      expect(JSON.stringify(opened[0]?.args)).toMatch(/\/meta\/authorize\?state=/);
    });
    await control(platform, 'meta', 'POST', { outcome: 'complete' });
    await waitFor(() => expect(card('Facebook Messenger')).toHaveAttribute('data-bound', 'true'), {
      timeout: 5000,
    });
    const [bind] = await requestsOf(platform, 'BindFacebookChannel');
    expect(bind.variables).toEqual({
      request: {
        serviceNumberId: 'sn-demo-boss',
        code: 'facebook-page-1',
        accessToken: expect.stringMatching(/^meta-token-/),
        name: 'Lumo 示範粉專',
      },
    });
    expect(document.body.innerHTML).not.toContain('meta-token-');
    expect(JSON.stringify(getLogEntries())).not.toContain('meta-token-');
  }, 45000);
});

describe('the Meta authorisation over time', () => {
  /** A clock whose waits pass at once, each moving it on by what was asked. */
  const virtualClock = () => {
    let now = 0;
    return {
      now: () => now,
      wait: (ms: number) => {
        now += ms;
        return Promise.resolve();
      },
    };
  };
  const run = (options: { signal?: AbortSignal; clock?: ReturnType<typeof virtualClock> } = {}) =>
    authorizeAndBindMeta({
      channel: 'instagram',
      serviceNumberId: 'sn-demo-boss',
      signal: options.signal ?? new AbortController().signal,
      onPhase: () => undefined,
      clock: options.clock,
    });
  const polls = async () => (await requestsOf(platform, 'PollMetaOAuthSession')).length;

  it.each([
    [{ outcome: 'complete', accounts: [] }, 'Meta 授權完成，但未取得可綁定帳號'],
    [{ outcome: 'fail', errorMessage: '使用者拒絕授權' }, '使用者拒絕授權'],
    [{ outcome: 'expire' }, 'Meta 授權已逾時，請重新操作'],
  ])(
    'settled with %j it fails with "%s" and binds nothing',
    async (body, text) => {
      await ownerSignedIn();
      const clock = virtualClock();
      // settle the session as soon as it exists, before the first poll
      const wait = clock.wait;
      let settled = false;
      clock.wait = async (ms: number) => {
        if (!settled) {
          settled = true;
          await control(platform, 'meta', 'POST', body);
        }
        return wait(ms);
      };
      await expect(run({ clock })).rejects.toThrow(text);
      expect(await polls()).toBe(1);
      expect(await requestsOf(platform, 'BindInstagramChannel')).toHaveLength(0);
    },
    45000,
  );

  it('gives up after 180 s of pending polls: one poll a second, none at the limit', async () => {
    await ownerSignedIn();
    await expect(run({ clock: virtualClock() })).rejects.toThrow('Meta 授權逾時，請重新操作');
    expect(await polls()).toBe(179);
  }, 60000);

  it('a cancel ends the wait silently and polls no more (fake timers)', async () => {
    await ownerSignedIn();
    vi.useFakeTimers({ toFake: ['setTimeout', 'clearTimeout', 'Date'] });
    const controller = new AbortController();
    const outcome = run({ signal: controller.signal }).catch((error: unknown) => error);
    await vi.waitFor(async () =>
      expect((await requestsOf(platform, 'CreateMetaOAuthSession')).length).toBe(1),
    );
    await vi.advanceTimersByTimeAsync(1000);
    await vi.waitFor(async () => expect(await polls()).toBe(1));
    controller.abort();
    expect(await outcome).toBeInstanceOf(MetaCancelledError);
    await vi.advanceTimersByTimeAsync(5000);
    expect(await polls()).toBe(1);
  }, 45000);
});
