// In a plain browser no wrapper may reach the framework's invoker.
import { describe, expect, it, vi } from 'vitest';

const invoke = vi.hoisted(() => vi.fn());
vi.mock('@lumo/page-api', async (importOriginal) => ({
  ...(await importOriginal<typeof import('@lumo/page-api')>()),
  invoke,
}));

const contract = await import('.');

describe('browser mode', () => {
  it('calls no command from any reader, setting or window wrapper', async () => {
    const answers = await Promise.all([
      contract.getLaunchAtLoginEnabled(),
      contract.getNotificationPermissionState(),
      contract.requestNotificationPermission(),
      contract.getMainWindowTaskbarHiddenState(),
      contract.setLaunchAtLoginEnabled(true),
      contract.registerToggleMainWindowShortcut('Ctrl+Alt+M'),
      contract.showMessageNotification({ title: 't', body: 'b' }),
      contract.showMainWindow(),
      contract.hideWidgetWindow(),
      contract.setWidgetSessionEnabled(true),
      contract.updateUnreadCount(1),
      contract.ensureMainWindowSize({ minWidth: 1, minHeight: 1, targetWidth: 0, targetHeight: 0 }),
      contract.readLogTail(),
      contract.getInstalledDesktopVersion(),
      contract.readImageClipboard(),
      contract.readMediaFileForUpload('/tmp/a.png'),
      contract.getDesktopDeviceInfo(),
      contract.logFrontend('info', 'x', 1),
      contract.cancelScreenshotSession('s'),
      contract.getWindowLabel(),
    ]);
    expect(answers).toEqual([
      false,
      'unsupported',
      'unsupported',
      { hidden: false },
      { ok: false, error: '目前環境不支援桌面原生設定' },
      { ok: false, error: '目前環境不支援桌面原生設定' },
      { ok: false, error: '目前環境不支援桌面原生設定' },
      false,
      false,
      false,
      false,
      false,
      null,
      null,
      null,
      { status: 'unsupported' },
      null,
      undefined,
      undefined,
      'main',
    ]);
    await expect(contract.dbQuery('SELECT 1')).rejects.toThrow('desktop shell unavailable');
    await expect(contract.startScreenshotSession()).rejects.toMatchObject({ code: 'unsupportedPlatform' });
    expect(invoke).not.toHaveBeenCalled();
  });
});
