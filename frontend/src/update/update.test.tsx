// The desktop update check and dialog against the in-process dev platform and a fake shell.
import { screen, waitFor, within } from '@testing-library/react';
import userEvent from '@testing-library/user-event';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { restartPage, signInWithOtp, startApp, withDevPlatform } from '@/auth/testSupport';
import {
  control,
  installPlatformShell,
  platformFetch,
  requestsOf,
  type DevPlatform,
} from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { sanitizeDescription } from './sanitizeDescription';
import { useUpdatePromptStore } from './updatePromptStore';
import {
  VERSION_CHECK_COMPLETED_KEY,
  checkAndPromptOnStartup,
  promptFor,
  resolveCurrentVersion,
} from './versionCheck';
import { compareAppVersions } from './versionOrder';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const realFetch = globalThis.fetch;

beforeEach(async () => {
  restartPage();
  sessionStorage.clear();
  useUpdatePromptStore.getState().close();
  platform = devPlatform();
  vi.stubGlobal('fetch', platformFetch(platform, realFetch));
  shell = await installPlatformShell(platform);
  await control(platform, 'failures', 'DELETE');
  await control(platform, 'requests', 'DELETE');
  await control(platform, 'release', 'POST', { version: '5.1.16', upgradeKind: 'None' });
}, 30000);

// The version check's digest of the release; the download's own answer carries the real one.
const RELEASE_SHA256 = 'ab'.repeat(32);

async function release(version: string, description = '<p>修正</p>') {
  const content = btoa('not really a package');
  return control<{ fileId: string }>(platform, 'release', 'POST', {
    version,
    upgradeKind: 'Force',
    description,
    fileName: `LumoDesktop-${version}.deb`,
    contentBase64: content,
    sha256: RELEASE_SHA256,
  });
}

describe('version order', () => {
  it.each([
    ['5.1.16-26102914', '5.1.16-26102915', -1],
    ['5.1.17', '5.1.16-99999999', 1],
    ['5.1', '5.1.0', 0],
    ['5.1.x', '5.1.0', 0],
    ['5.1.16-b9', '5.1.16-b10', -1],
  ])('%s against %s', (a, b, expected) => {
    expect(compareAppVersions(a, b)).toBe(expected);
  });

  it('never prompts for an answer with success false', () => {
    const data = { version: '9.9.9', upgradeKind: 'Force', description: null, fileId: 'f' };
    expect(promptFor({ success: false, data }, '5.1.16-26102914')).toBeNull();
    expect(promptFor({ success: true, data }, '5.1.16-26102914')?.version).toBe('9.9.9');
    expect(
      promptFor({ success: true, data: { ...data, version: ' 5.1.16 ' } }, '5.1.16-1'),
    ).toBeNull();
  });

  it('takes a newer installed copy as the current version', async () => {
    shell.on('get_installed_desktop_version', () => ({
      appPath: '/usr/bin/lumo-desktop',
      version: '5.1.17',
      build: null,
      fullVersion: '5.1.17',
    }));
    expect(await resolveCurrentVersion()).toBe('5.1.17');
    shell.on('get_installed_desktop_version', () => null);
    expect(await resolveCurrentVersion()).toBe('5.1.16-26102914');
  });
});

describe('start-up check', () => {
  it('runs after login, once per browsing session, one CheckVersion for concurrent calls', async () => {
    await startApp();
    await signInWithOtp();
    await waitFor(() => expect(sessionStorage.getItem(VERSION_CHECK_COMPLETED_KEY)).toBe('1'));
    expect(await requestsOf(platform, 'CheckVersion')).toHaveLength(1);
    expect(useUpdatePromptStore.getState().prompt).toBeNull();

    await checkAndPromptOnStartup();
    expect(await requestsOf(platform, 'CheckVersion')).toHaveLength(1);

    sessionStorage.removeItem(VERSION_CHECK_COMPLETED_KEY);
    await control(platform, 'requests', 'DELETE');
    await release('5.1.17');
    await Promise.all([checkAndPromptOnStartup(), checkAndPromptOnStartup()]);
    expect(await requestsOf(platform, 'CheckVersion')).toHaveLength(1);
    expect(sessionStorage.getItem(VERSION_CHECK_COMPLETED_KEY)).toBe('1');
    expect(useUpdatePromptStore.getState().prompt?.version).toBe('5.1.17');
  }, 45000);

  it('leaves the flag unset when the check fails', async () => {
    await control(platform, 'failures', 'POST', { kind: 'errors', operationName: 'CheckVersion' });
    await startApp();
    await signInWithOtp();
    await waitFor(async () => expect(await requestsOf(platform, 'CheckVersion')).toHaveLength(1));
    // the run in flight, or, when it has ended already, another that fails alike
    await checkAndPromptOnStartup();
    expect(sessionStorage.getItem(VERSION_CHECK_COMPLETED_KEY)).toBeNull();
    expect(useUpdatePromptStore.getState().prompt).toBeNull();
  }, 45000);
});

describe('manual check', () => {
  it('reports the latest version and a failed check from the tenant panel', async () => {
    await startApp();
    await signInWithOtp();
    await waitFor(() => expect(sessionStorage.getItem(VERSION_CHECK_COMPLETED_KEY)).toBe('1'));
    const openPanel = async () => {
      await userEvent.click(
        await screen.findByRole('button', { name: /開啟團隊面板/ }, { timeout: 15000 }),
      );
      const panel = await screen.findByRole('dialog', { name: '團隊' });
      await userEvent.click(within(panel).getByRole('button', { name: '檢查更新' }));
    };
    await openPanel();
    expect(await screen.findByText('目前已是最新版本')).toBeInTheDocument();
    await control(platform, 'failures', 'POST', { kind: 'errors', operationName: 'CheckVersion' });
    await openPanel();
    expect(await screen.findByText('檢查更新失敗，請稍後再試')).toBeInTheDocument();
    // A manual check runs whatever the session flag says.
    expect(await requestsOf(platform, 'CheckVersion')).toHaveLength(3);
  }, 60000);
});

describe('release description', () => {
  it('keeps text tags and safe links only', () => {
    const html = sanitizeDescription(
      '<p>新功能<img src="x" onerror="alert(1)"><script>alert(2)</script></p>' +
        '<a href="javascript:alert(3)">壞</a><a href="https://lumo.test/notes" onclick="x()">說明</a>' +
        '<a href="mailto:dev@lumo.test">信</a><iframe src="https://lumo.test"></iframe>',
    );
    const box = document.createElement('div');
    box.innerHTML = html;
    expect(box.querySelector('img, script, iframe, [onerror], [onclick]')).toBeNull();
    const links = [...box.querySelectorAll('a')];
    expect(links.map((link) => link.getAttribute('href'))).toEqual([
      null,
      'https://lumo.test/notes',
      'mailto:dev@lumo.test',
    ]);
    expect(links[1].getAttribute('target')).toBe('_blank');
    expect(links[1].getAttribute('rel')).toBe('noopener noreferrer');
    expect(box.textContent).toBe('新功能壞說明信');
  });
});

describe('update dialog', () => {
  it('opens after login, cannot close while downloading, and retries after a failure', async () => {
    const { fileId } = await release(
      '5.1.17',
      '<p>修正<img src=x onerror="alert(1)"></p><a href="https://lumo.test/notes">說明</a>',
    );
    shell.on('open_path', () => null);
    let finish: ((value: unknown) => void) | null = null;
    let fail: ((error: unknown) => void) | null = null;
    shell.on(
      'download_and_open_update_installer',
      () =>
        new Promise((resolve, reject) => {
          finish = resolve;
          fail = reject;
        }),
    );
    await startApp();
    await signInWithOtp();
    const dialog = await screen.findByRole('dialog', { name: '需要更新' }, { timeout: 15000 });
    expect(within(dialog).getByText('目前版本：5.1.16-26102914')).toBeInTheDocument();
    expect(within(dialog).getByText('新版本：5.1.17')).toBeInTheDocument();
    expect(within(dialog).getByTestId('desktop-update-description').innerHTML).toBe(
      '<p>修正</p><a href="https://lumo.test/notes" target="_blank" rel="noopener noreferrer">說明</a>',
    );
    // Inside the shell a link goes to the system's opener, not a new web view.
    await userEvent.click(within(dialog).getByRole('link', { name: '說明' }));
    expect(shell.commandCalls('open_path').map((call) => call.args)).toEqual([
      { path: 'https://lumo.test/notes' },
    ]);

    await userEvent.click(within(dialog).getByRole('button', { name: '下載更新' }));
    await waitFor(() => expect(finish).not.toBeNull());
    const [call] = shell.commandCalls('download_and_open_update_installer');
    expect(call.args).toEqual({
      url: `${platform.url}/files/${fileId}`,
      version: '5.1.17',
      sha256: RELEASE_SHA256,
    });
    expect(within(dialog).getByRole('progressbar')).toHaveAttribute('aria-valuenow', '65');
    expect(within(dialog).getByRole('button', { name: '稍後' })).toBeDisabled();
    await userEvent.keyboard('{Escape}');
    expect(screen.getByRole('dialog', { name: '需要更新' })).toBeInTheDocument();

    fail!('更新包校验失败：sha256 mismatch');
    expect(await within(dialog).findByRole('alert')).toHaveTextContent(
      '更新包校验失败：sha256 mismatch',
    );
    await userEvent.click(within(dialog).getByRole('button', { name: '重試' }));
    await waitFor(() =>
      expect(shell.commandCalls('download_and_open_update_installer')).toHaveLength(2),
    );
    finish!({ path: '/cache/update/LumoDesktop-5.1.17.deb', fileName: 'LumoDesktop-5.1.17.deb' });
    expect(await within(dialog).findByRole('status')).toHaveTextContent(
      '下載完成，應用程式即將關閉並自動安裝更新',
    );
    expect(within(dialog).getByRole('button', { name: '下載更新' })).toBeDisabled();
  }, 60000);
});
