// The login page and the start order against the in-process dev platform, the shell's database
// commands answered by sql.js.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import {
  installPlatformShell,
  control,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { whenSessionSyncsIdle } from '@/db/sessionDataLayer';
import { whenCallConfigSyncsIdle } from '@/tenant/callConfigSync';
import { createAuthStorageCodec } from './authStorage';
import { arrivedLoginQrAhead } from './loginQr';
import { LOGIN_POLL_MS } from './useLoginPolling';
import { useAuthStore } from './authStore';
import { restartPage, startApp, withDevPlatform } from './testSupport';
import userEvent from '@testing-library/user-event';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;

async function shownQrToken(): Promise<string> {
  const image = await screen.findByRole('img', { name: '登入二維碼' }, { timeout: 25000 });
  const url = new URL(image.getAttribute('data-login-url') ?? '');
  expect(url.pathname).toBe('/open/login');
  return url.searchParams.get('code') ?? '';
}

const rows = (sql: string) => shell.database!.raw(sql, [], 'lumo-acc-demo-owner');

/** The platform's next answer of `operationName` comes `delayMs` late. */
const slowOnce = (operationName: string, delayMs: number) => ({
  kind: 'slow',
  operationName,
  times: 1,
  delayMs,
});

/** Runs `run` while the platform fails as `failure` says, then clears the failures. */
async function withFailure(failure: Record<string, unknown>, run: () => Promise<void>) {
  await control(platform, 'failures', 'POST', failure);
  try {
    await run();
  } finally {
    await control(platform, 'failures', 'DELETE');
  }
}

beforeEach(async () => {
  restartPage();
  platform = devPlatform();
  shell = await installPlatformShell(platform);
  await control(platform, 'requests', 'DELETE');
  await control(platform, 'remember', 'POST', { remembered: true });
}, 30000);

describe('QR login', () => {
  it('commits the session the phone agrees to: the session rows, then the application', async () => {
    await startApp();
    const onceToken = await shownQrToken();
    await control(platform, 'qr', 'POST', {
      onceToken,
      accountId: 'acc-demo-owner',
      status: 'Scan',
    });
    expect(await screen.findByText('已掃碼，請在手機 App 上確認登入')).toBeInTheDocument();
    await control(platform, 'qr', 'POST', {
      onceToken,
      accountId: 'acc-demo-owner',
      status: 'Agree',
    });
    await waitFor(() => expect(window.location.hash).toBe('#/messages'));

    expect(useAuthStore.getState().isAuthenticated).toBe(true);
    const [session] = rows('SELECT id, account_id, current_tenant_id, token FROM auth_sessions');
    // the shell's secret store keeps the token: the account database holds none
    expect(session).toEqual({
      id: 'acc-demo-owner',
      account_id: 'acc-demo-owner',
      current_tenant_id: 'tenant-demo',
      token: '',
    });
    const token = useAuthStore.getState().token;
    expect(token).toMatch(/.+/);
    expect(shell.secrets.get('auth/session-token/acc-demo-owner')).toBe(token);
    expect(rows("SELECT value FROM user_config WHERE key = 'current_user_id'")).toEqual([
      { value: 'acc-demo-owner' },
    ]);
    expect(rows('SELECT id FROM tenant_relations ORDER BY id')).toEqual([
      { id: 'tenant-demo' },
      { id: 'tenant-partner' },
    ]);
    // the token is not in local storage, not even encrypted
    const stored = createAuthStorageCodec().decode(localStorage.getItem('lumo_auth_session'));
    expect(stored?.state).toMatchObject({ token: null, authContext: { token: '' } });
    expect(JSON.stringify(stored)).not.toContain(String(token));
  }, 45000);

  it('shows a failed commit, and a refreshed code signs in', async () => {
    await startApp();
    const database = shell.database!;
    // the poll stores the session, then the commit stores it again: the second write fails
    let writes = 0;
    shell.on('db_execute_batch', (args) => {
      if (JSON.stringify(args).includes('INTO auth_accounts') && ++writes === 2)
        throw 'disk I/O error';
      return database.commands.db_execute_batch(args);
    });
    const first = await shownQrToken();
    await control(platform, 'qr', 'POST', {
      onceToken: first,
      accountId: 'acc-demo-owner',
      status: 'Agree',
    });
    expect(await screen.findByText('登入初始化失敗，請重新整理二維碼')).toBeInTheDocument();
    expect(window.location.hash).not.toBe('#/messages');
    expect(useAuthStore.getState().isLoginInitializing).toBe(false);

    shell.on('db_execute_batch', database.commands.db_execute_batch);
    fireEvent.click(screen.getByRole('button', { name: '重新整理二維碼' }));
    const second = await shownQrToken();
    expect(second).not.toBe(first);
    await control(platform, 'qr', 'POST', {
      onceToken: second,
      accountId: 'acc-demo-owner',
      status: 'Agree',
    });
    await waitFor(() => expect(window.location.hash).toBe('#/messages'));
  }, 45000);

  describe('with the polling tick on a fake clock that runs on its own', () => {
    beforeEach(() => {
      vi.useFakeTimers({ toFake: ['setInterval', 'clearInterval'], shouldAdvanceTime: true });
    });
    afterEach(() => {
      vi.useRealTimers();
    });

    it('shows the rejection and stops polling', async () => {
      await startApp();
      const onceToken = await shownQrToken();
      await control(platform, 'qr', 'POST', {
        onceToken,
        accountId: 'acc-demo-owner',
        status: 'Reject',
      });
      expect(await screen.findByText('手機端已拒絕登入')).toBeInTheDocument();
      const polls = (await requestsOf(platform, 'LoginWithQRcode')).length;
      // any tick still due comes at once
      await act(() => vi.advanceTimersByTimeAsync(2 * LOGIN_POLL_MS));
      expect((await requestsOf(platform, 'LoginWithQRcode')).length).toBe(polls);
    }, 45000);

    it('does not send a second poll while a slow one runs', async () => {
      await withFailure(slowOnce('LoginWithQRcode', 5000), async () => {
        await startApp();
        await shownQrToken();
        // the first tick's poll hangs for 5 s; the next two ticks come at once meanwhile
        await waitFor(async () =>
          expect(await requestsOf(platform, 'LoginWithQRcode')).toHaveLength(1),
        );
        await act(() => vi.advanceTimersByTimeAsync(2 * LOGIN_POLL_MS));
        expect(await requestsOf(platform, 'LoginWithQRcode')).toHaveLength(1);
      });
    }, 45000);
  });

  it('asks the runtime configuration while the once token is still on its way', async () => {
    const tokenDelayMs = 1500;
    await withFailure(slowOnce('RequestQrCodeLogin', tokenDelayMs), async () => {
      await startApp();
      await shownQrToken();
      const [token] = await requestsOf(platform, 'RequestQrCodeLogin');
      const [runtime] = await requestsOf(platform, 'RuntimeConfig');
      expect(runtime.at - token.at).toBeLessThan(tokenDelayMs);
    });
  }, 45000);
});

describe('the first code, asked during the start', () => {
  it('is asked while the data layer still opens, and is the one code shown', async () => {
    const openDatabase = shell.database!.commands.db_init;
    let openedAt = 0;
    shell.on('db_init', async (args) => {
      // the database opens only once the code was asked: a start that waited for it never ends
      await waitFor(
        async () => expect(await requestsOf(platform, 'RequestQrCodeLogin')).toHaveLength(1),
        { timeout: 20000 },
      );
      openedAt = Date.now();
      return openDatabase(args);
    });
    await startApp();
    const shown = await shownQrToken();
    const asked = await requestsOf(platform, 'RequestQrCodeLogin');
    expect(asked).toHaveLength(1);
    expect(asked[0].at).toBeLessThan(openedAt);
    expect(shown).not.toBe('');
  }, 45000);

  it('when it arrives before the page draws, is in its first render', async () => {
    const openDatabase = shell.database!.commands.db_init;
    shell.on('db_init', async (args) => {
      // the start waits for the database until the code is here
      await waitFor(() => expect(arrivedLoginQrAhead()).not.toBeNull());
      return openDatabase(args);
    });
    const fromLoading: string[] = [];
    const statusChanges = new MutationObserver((records) => {
      for (const record of records) {
        if (record.oldValue === 'loading') fromLoading.push(String(record.oldValue));
      }
    });
    statusChanges.observe(document.body, {
      subtree: true,
      attributeFilter: ['data-qr-status'],
      attributeOldValue: true,
    });
    try {
      await startApp();
      expect(await shownQrToken()).not.toBe('');
      // no render showed the code as still loading
      expect(fromLoading).toEqual([]);
      expect(await requestsOf(platform, 'RequestQrCodeLogin')).toHaveLength(1);
    } finally {
      statusChanges.disconnect();
    }
  }, 45000);

  it('shows its failure, and a refresh shows a new code', async () => {
    await withFailure(
      {
        kind: 'errors',
        operationName: 'RequestQrCodeLogin',
        times: 1,
      },
      async () => {
        await startApp();
        expect(
          await screen.findByText('二維碼產生失敗，請重新整理', {}, { timeout: 25000 }),
        ).toBeInTheDocument();
        fireEvent.click(screen.getByRole('button', { name: '重新整理二維碼' }));
        expect(await shownQrToken()).not.toBe('');
        expect(await requestsOf(platform, 'RequestQrCodeLogin')).toHaveLength(2);
      },
    );
  }, 45000);
});

describe('restore after a restart', () => {
  async function signInByQr(): Promise<void> {
    await startApp();
    const onceToken = await shownQrToken();
    await control(platform, 'qr', 'POST', {
      onceToken,
      accountId: 'acc-demo-owner',
      status: 'Agree',
    });
    await waitFor(() => expect(useAuthStore.getState().isAuthenticated).toBe(true), {
      timeout: 6000,
    });
    await waitFor(() => expect(window.location.hash).toBe('#/messages'));
    // the login's background call-configuration fetch has been answered
    await waitFor(async () =>
      expect((await requestsOf(platform, 'TenantCallConfig')).length).toBeGreaterThan(0),
    );
    await whenCallConfigSyncsIdle();
    // and the room lists the messages screen loads
    await waitFor(() => expect(useRoomListStore.getState().status).not.toBe('idle'));
    await whenChatIdle();
    // and the background synchronisation of the new session, whose requests would meet the
    // token the next test step expires
    await whenSessionSyncsIdle();
  }

  it('shows a valid stored session in remembered mode, and logs in from there', async () => {
    await signInByQr();
    restartPage();
    await startApp();
    await waitFor(() => expect(window.location.hash).toBe('#/login'));
    expect(await screen.findByText('示範擁有者')).toBeInTheDocument();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
    // the session's database was prepared for the restored account
    expect(shell.commandCalls('db_init').at(-1)?.args).toEqual({ accountId: 'acc-demo-owner' });

    await act(async () => screen.getByRole('button', { name: '登入' }).click());
    await waitFor(() => expect(window.location.hash).toBe('#/messages'));
    expect(useAuthStore.getState().isAuthenticated).toBe(true);
  }, 45000);

  it("starts a restored session's synchronisations once the remembered account is shown", async () => {
    await signInByQr();
    const firstStart = (await requestsOf(platform, 'TenantEmployeeList')).length;
    restartPage();
    await control(platform, 'requests', 'DELETE');
    await startApp();
    expect(await screen.findByText('示範擁有者')).toBeInTheDocument();
    // the session's own and the data client's, as at the sign-in, without a login from here
    await waitFor(
      async () =>
        expect((await requestsOf(platform, 'TenantEmployeeList')).length).toBe(firstStart),
      { timeout: 10000 },
    );
    await whenSessionSyncsIdle();
    expect(useAuthStore.getState().isAuthenticated).toBe(false);
  }, 45000);

  it('reads the stored session once, while the server checks its token', async () => {
    await signInByQr();
    restartPage();
    await control(platform, 'requests', 'DELETE');
    const queryOne = shell.database!.commands.db_query_one;
    const sessionReads: number[] = [];
    shell.on('db_query_one', (args) => {
      // the stored session's own read of its newest session row
      if (String(args?.sql).startsWith('SELECT token, is_new_user')) sessionReads.push(Date.now());
      return queryOne(args);
    });
    const checkDelayMs = 1500;
    await withFailure(slowOnce('tokenCheck', checkDelayMs), async () => {
      await startApp();
      expect(await screen.findByText('示範擁有者')).toBeInTheDocument();
      const [check] = await requestsOf(platform, 'tokenCheck');
      expect(sessionReads[0]).toBeLessThan(check.at + checkDelayMs);
      // the start order's later steps take that one read
      expect(sessionReads).toHaveLength(1);
    });
  }, 45000);

  it('sends an expired stored token to the login page without a remembered account', async () => {
    await signInByQr();
    await control(platform, 'expire', 'POST', { accountId: 'acc-demo-owner' });
    restartPage();
    await startApp();
    await waitFor(() => expect(window.location.hash).toBe('#/login'));
    await shownQrToken();
    expect(useAuthStore.getState().token).toBeNull();
    expect(useAuthStore.getState().lastAccount).toBeNull();
  }, 45000);

  it('shows the error screen when the server cannot be reached at start with a stored token', async () => {
    await signInByQr();
    restartPage();
    shell.on('http_request', () => {
      throw 'error sending request: connection refused';
    });
    await startApp();
    expect(await screen.findByText('應用初始化失敗')).toBeInTheDocument();
    // nothing was given up: the stored session is still there for the next start
    expect(useAuthStore.getState().token).not.toBeNull();
  }, 45000);

  it('waits for the phone when the device is not remembered, and falls back to QR on Reject', async () => {
    await signInByQr();
    restartPage();
    await control(platform, 'remember', 'POST', { remembered: false });
    await startApp();
    await act(async () => (await screen.findByRole('button', { name: '登入' })).click());
    expect(await screen.findByText('等待手機端確認')).toBeInTheDocument();
    const [check] = await requestsOf(platform, 'CheckRememberMeLumo');
    expect(check).toBeDefined();
    await waitFor(
      async () =>
        expect((await requestsOf(platform, 'LoginWithAutoLumo')).length).toBeGreaterThan(0),
      {
        timeout: 5000,
      },
    );
    const onceToken = (await requestsOf(platform, 'LoginWithAutoLumo'))[0].variables?.request as {
      onceToken: string;
    };
    await control(platform, 'qr', 'POST', { onceToken: onceToken.onceToken, status: 'Reject' });
    expect(await screen.findByText('手機端已拒絕登入，請掃碼登入')).toBeInTheDocument();
    await shownQrToken();
  }, 45000);
});

describe('phone login', () => {
  it('registers a new number: code, name and company steps, then the profile update and the application', async () => {
    await startApp();
    await shownQrToken();
    fireEvent.keyDown(window, {
      key: '(',
      code: 'Digit9',
      ctrlKey: true,
      altKey: true,
      shiftKey: true,
    });
    const number = await screen.findByLabelText('手機號碼');
    await userEvent.click(screen.getByRole('button', { name: '登入' }));
    expect(screen.getByRole('alert')).toHaveTextContent('請先發送驗證碼');
    await userEvent.type(number, '12345');
    await userEvent.click(screen.getByRole('button', { name: '發送驗證碼' }));
    expect(screen.getByRole('alert')).toHaveTextContent('手機號碼格式不正確');
    await userEvent.clear(number);
    await userEvent.type(number, '0955 123 456');
    await userEvent.click(screen.getByRole('button', { name: '發送驗證碼' }));
    await screen.findByText(/秒後可重新發送/);
    const [sent] = await requestsOf(platform, 'RequestLoginOtp');
    expect(sent.variables).toEqual({
      requestLoginOtpRequest2: { countryCode: '+886', mobile: '955123456' },
    });
    await userEvent.type(screen.getByLabelText('驗證碼'), '123456');
    await userEvent.click(screen.getByRole('button', { name: '登入' }));

    await userEvent.type(await screen.findByLabelText('名字'), '新同事');
    await userEvent.click(screen.getByRole('button', { name: '下一步' }));
    await userEvent.click(await screen.findByRole('button', { name: '完成' }));
    expect(screen.getByRole('alert')).toHaveTextContent('請輸入公司名稱');
    await userEvent.type(screen.getByLabelText('公司名稱'), '示範公司');
    await userEvent.click(screen.getByRole('button', { name: '完成' }));

    await waitFor(() => expect(window.location.hash).toBe('#/messages'));
    expect(useAuthStore.getState().user?.name).toBe('新同事');
    const [rename] = await requestsOf(platform, 'UpdateAccountName');
    expect(rename.variables).toEqual({ request: { name: '新同事' } });
  }, 45000);
});
