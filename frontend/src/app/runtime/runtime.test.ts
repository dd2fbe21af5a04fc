import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '@/test/fakeShell';
import { clearLogEntries, getLogEntries } from '@/lib/logger';
import { handleContextMenu } from './contextMenuBlocker';
import { isDevtoolsShortcut, toggleDevtools } from './devtoolsHotkeys';
import { registerGlobalErrorHandlers } from './globalErrorHandlers';
import { initAppRuntime } from './initAppRuntime';

describe('initAppRuntime', () => {
  it('runs the services in order and goes on after a failing migration', () => {
    const order: string[] = [];
    initAppRuntime({
      runLocalStorageMigrations: () => {
        order.push('migrations');
        throw new Error('broken storage');
      },
      registerLogSink: () => order.push('logSink'),
      installConsoleLogger: () => order.push('logger'),
      registerGlobalErrorHandlers: () => order.push('errors'),
      registerNativeContextMenuBlocker: () => order.push('contextMenu'),
      registerDevtoolsHotkeys: () => order.push('devtools'),
    });
    expect(order).toEqual(['migrations', 'logSink', 'logger', 'errors', 'contextMenu', 'devtools']);
  });
});

describe('context menu blocker', () => {
  function rightClick(target: Element, handled = false) {
    const event = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
    if (handled) event.preventDefault();
    Object.defineProperty(event, 'target', { value: target });
    handleContextMenu(event);
    return event;
  }

  it.each([
    [
      'inside an allowed element',
      '<div data-lumo-native-context-menu="allow"><span id="t"></span></div>',
      false,
    ],
    ['outside any allowed element', '<div><span id="t"></span></div>', true],
    [
      'inside an element that does not say allow',
      '<div data-lumo-native-context-menu="deny"><span id="t"></span></div>',
      true,
    ],
  ])('a right click %s is suppressed: %s', (_name, html, suppressed) => {
    vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    document.body.innerHTML = html;
    expect(rightClick(document.getElementById('t')!).defaultPrevented).toBe(suppressed);
  });

  it('leaves events the application handled alone', () => {
    const debug = vi.spyOn(console, 'debug').mockImplementation(() => undefined);
    document.body.innerHTML = '<span id="t"></span>';
    rightClick(document.getElementById('t')!, true);
    expect(debug).toHaveBeenCalledWith('[ContextMenu]', 'handled by the application');
  });
});

describe('developer tools keys', () => {
  it.each([
    [{ key: 'F12' }, true],
    [{ key: 'I', ctrlKey: true, shiftKey: true }, true],
    [{ key: 'i', metaKey: true, shiftKey: true }, true],
    [{ key: 'i', ctrlKey: true }, false],
    [{ key: 'I', shiftKey: true }, false],
  ])('%j toggles: %s', (init, expected) => {
    expect(isDevtoolsShortcut(new KeyboardEvent('keydown', init))).toBe(expected);
  });

  it('toggles the current web view and warns on failure', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    const shell = await installFakeShell({ label: 'main' });
    await toggleDevtools();
    expect(shell.commandCalls('plugin:webview|internal_toggle_devtools')).toEqual([
      { cmd: 'plugin:webview|internal_toggle_devtools', args: { label: 'main' } },
    ]);
    expect(warn).toHaveBeenCalledWith(
      '開啟 DevTools 失敗：',
      'command plugin:webview|internal_toggle_devtools not found',
    );
  });
});

describe('global error handlers', () => {
  it('records uncaught errors and unhandled rejections', () => {
    clearLogEntries();
    registerGlobalErrorHandlers();
    const error = new Error('uncaught');
    error.stack = 'Error: uncaught';
    window.dispatchEvent(new ErrorEvent('error', { error, message: 'uncaught' }));
    const rejection = new Event('unhandledrejection') as Event & { reason?: unknown };
    rejection.reason = 'rejected reason';
    window.dispatchEvent(rejection);
    expect(getLogEntries().map((e) => [e.level, e.message])).toEqual([
      ['error', 'Error: uncaught'],
      ['error', 'rejected reason'],
    ]);
  });
});
