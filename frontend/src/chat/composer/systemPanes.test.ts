// The system settings panes: the alert on Linux and outside the shell, the pane opened through
// the shell on the systems that have one, and the shell's failures as alerts.
import { describe, expect, it } from 'vitest';
import { installFakeShell } from '@/test/fakeShell';
import { openSystemPane, type SystemPane } from './systemPanes';

const LINUX = 'Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15';
const MAC = 'Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0) AppleWebKit/605.1.15';
const WINDOWS = 'Mozilla/5.0 (Windows NT 10.0; Win64; x64)';

function withAgent(agent: string) {
  Object.defineProperty(navigator, 'userAgent', { value: agent, configurable: true });
}

async function open(kind: SystemPane) {
  const alerts: string[] = [];
  const opened = await openSystemPane(kind, (message) => alerts.push(message));
  return { opened, alerts };
}

describe('system settings panes', () => {
  it('asks for the desktop app outside the shell', async () => {
    withAgent(MAC);
    expect(await open('microphone')).toEqual({
      opened: false,
      alerts: ['仅桌面端支持打开系统设置，请在桌面版操作。'],
    });
  });

  it.each<[SystemPane, string]>([
    ['microphone', '当前仅支持 macOS 与 Windows 打开麦克风设置。'],
    ['screenRecording', '当前系统暂未支持自动打开屏幕录制设置。'],
    ['clipboard', '当前系统暂未支持自动打开剪贴板设置。'],
  ])('tells a Linux user why the %s pane does not open', async (kind, alert) => {
    withAgent(LINUX);
    const shell = await installFakeShell({ commands: { open_path: () => null } });
    expect(await open(kind)).toEqual({ opened: false, alerts: [alert] });
    expect(shell.commandCalls('open_path')).toEqual([]);
  });

  it.each<[string, SystemPane, string | null]>([
    [
      MAC,
      'microphone',
      'x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone',
    ],
    [
      MAC,
      'screenRecording',
      'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture',
    ],
    [MAC, 'clipboard', null],
    [WINDOWS, 'microphone', 'ms-settings:privacy-microphone'],
    [WINDOWS, 'screenRecording', 'ms-settings:privacy-graphicscapture'],
    [WINDOWS, 'clipboard', 'ms-settings:privacy-clipboard'],
  ])('%s: %s opens %s', async (agent, kind, url) => {
    withAgent(agent);
    const shell = await installFakeShell({ commands: { open_path: () => null } });
    const { opened } = await open(kind);
    expect(opened).toBe(url !== null);
    expect(shell.commandCalls('open_path').map((call) => call.args)).toEqual(
      url ? [{ path: url }] : [],
    );
  });

  it('shows the shell’s failure, else the fallback text', async () => {
    withAgent(WINDOWS);
    const shell = await installFakeShell({
      commands: {
        open_path: () => {
          throw new Error('denied');
        },
      },
    });
    expect((await open('clipboard')).alerts).toEqual(['denied']);
    shell.on('open_path', () => {
      throw new Error('');
    });
    expect((await open('clipboard')).alerts).toEqual(['打开系统设置失败']);
  });
});
