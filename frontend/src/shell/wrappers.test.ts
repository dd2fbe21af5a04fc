import { describe, expect, it, vi } from 'vitest';
import { installFakeShell } from '@/test/fakeShell';
import {
  CaptureScreenError,
  DESKTOP_SETTING_UNSUPPORTED,
  dbExecute,
  dbExecuteBatch,
  dbQuery,
  dbQueryOne,
  dbInit,
  desktopSettingErrorText,
  downloadAttachmentFile,
  focusWidgetWindow,
  getLaunchAtLoginEnabled,
  getMainWindowTaskbarHiddenState,
  getNotificationPermissionState,
  getWindowLabel,
  hasShellWindowApi,
  hideWidgetWindow,
  isDesktopShell,
  normalizeCaptureError,
  openExternal,
  openPrivacyPane,
  parseTaskbarHiddenState,
  readImageClipboard,
  readLogTail,
  respondPexoBridgeRequest,
  registerScreenshotShortcut,
  requestNotificationPermission,
  setLaunchAtLoginEnabled,
  shareMessage,
  showMainWindow,
  updateUnreadCount,
  writeImageClipboard,
  wrapDbParam,
  openNativeScreenshotOverlay,
  confirmScreenshotSelection,
} from '.';

describe('outside the shell', () => {
  it('is not a desktop shell and the readers answer their neutral values', async () => {
    expect(isDesktopShell()).toBe(false);
    expect(await getWindowLabel()).toBe('main');
    expect(await getLaunchAtLoginEnabled()).toBe(false);
    expect(await getNotificationPermissionState()).toBe('unsupported');
    expect(await requestNotificationPermission()).toBe('unsupported');
    expect(await getMainWindowTaskbarHiddenState()).toEqual({ hidden: false });
    expect(await readLogTail()).toBeNull();
    expect(await readImageClipboard()).toBeNull();
  });

  it('answers settings with the not-supported text and window commands with false', async () => {
    expect(await setLaunchAtLoginEnabled(true)).toEqual({ ok: false, error: DESKTOP_SETTING_UNSUPPORTED });
    expect(await registerScreenshotShortcut('Ctrl+Alt+A')).toEqual({
      ok: false,
      error: DESKTOP_SETTING_UNSUPPORTED,
    });
    expect(await showMainWindow()).toBe(false);
    expect(await updateUnreadCount(3)).toBe(false);
    expect(await focusWidgetWindow()).toBe(false);
  });

  it('fails screenshot commands as an unsupported platform', async () => {
    await expect(openNativeScreenshotOverlay({ sessionId: 's' })).rejects.toMatchObject({
      name: 'CaptureScreenError',
      code: 'unsupportedPlatform',
    });
  });

  it('opens links in a new browsing context and offers no privacy pane', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await openExternal('  https://example.test/a  ');
    expect(open).toHaveBeenCalledWith('https://example.test/a', '_blank', 'noopener,noreferrer');
    expect(await openPrivacyPane('microphone', 'macos')).toBe('unavailable');
    await expect(openExternal('   ')).rejects.toThrow('URL is required');
  });
});

describe('shell presence', () => {
  it('takes the marker alone as the shell but keeps the window commands off', async () => {
    const scope = window as unknown as Record<string, unknown>;
    scope.__LUMO_SHELL__ = true;
    try {
      expect(isDesktopShell()).toBe(true);
      expect(hasShellWindowApi()).toBe(false);
      expect(await showMainWindow()).toBe(false);
    } finally {
      delete scope.__LUMO_SHELL__;
    }
  });

  it('uses the public API object when the internal one is absent', async () => {
    const scope = window as unknown as Record<string, unknown>;
    const calls: unknown[] = [];
    scope.__LUMO__ = {
      invoke: (cmd: string, args: unknown) => {
        calls.push([cmd, args]);
        return Promise.resolve(true);
      },
    };
    try {
      expect(hasShellWindowApi()).toBe(true);
      expect(await getLaunchAtLoginEnabled()).toBe(true);
      expect(calls).toEqual([['get_launch_at_login_enabled', undefined]]);
    } finally {
      delete scope.__LUMO__;
    }
  });
});

describe('inside the shell', () => {
  it('reads the window label from the framework', async () => {
    await installFakeShell({ label: 'widget' });
    expect(isDesktopShell()).toBe(true);
    expect(await getWindowLabel()).toBe('widget');
  });

  it.each([
    [true, { hidden: true }],
    [false, { hidden: false }],
    [{ hidden: true }, { hidden: true }],
    [{ hidden: 'yes' }, undefined],
    ['true', undefined],
    [null, undefined],
  ])('parses the taskbar-hidden answer %j', (answer, expected) => {
    expect(parseTaskbarHiddenState(answer)).toEqual(expected);
  });

  it.each([
    [new Error("Cannot read properties of undefined (reading 'invoke')"), DESKTOP_SETTING_UNSUPPORTED],
    [new Error('Cannot read properties of undefined (reading "invoke")'), DESKTOP_SETTING_UNSUPPORTED],
    ['shortcut already taken', 'shortcut already taken'],
    [new Error('   '), 'unknown error'],
    [undefined, 'unknown error'],
    [{ message: 'denied by system' }, 'denied by system'],
  ])('maps the settings failure %j', (error, expected) => {
    expect(desktopSettingErrorText(error)).toBe(expected);
  });

  it('passes the shell error text of a setting through and sends the arguments', async () => {
    const shell = await installFakeShell({
      commands: {
        register_screenshot_shortcut: () => {
          throw 'Ctrl+Alt+A is already registered';
        },
      },
    });
    expect(await registerScreenshotShortcut('Ctrl+Alt+A')).toEqual({
      ok: false,
      error: 'Ctrl+Alt+A is already registered',
    });
    expect(shell.commandCalls()).toEqual([
      { cmd: 'register_screenshot_shortcut', args: { shortcut: 'Ctrl+Alt+A' } },
    ]);
  });

  it('answers the readers with their fallbacks when the command fails', async () => {
    const fail = () => {
      throw 'boom';
    };
    await installFakeShell({
      commands: {
        get_launch_at_login_enabled: fail,
        get_notification_permission_state: fail,
        get_main_window_taskbar_hidden_state: fail,
      },
    });
    expect(await getLaunchAtLoginEnabled()).toBe(false);
    expect(await getNotificationPermissionState()).toBe('unsupported');
    expect(await getMainWindowTaskbarHiddenState()).toEqual({ hidden: false });
  });

  it('prefixes a failed log tail read', async () => {
    await installFakeShell({
      commands: {
        read_log_tail: () => {
          throw '讀取日誌文件失敗: gone';
        },
      },
    });
    expect(await readLogTail()).toBe('讀取後端日誌失敗：讀取日誌文件失敗: gone');
  });

  it('falls back to the framework window when show_main_window fails', async () => {
    const shell = await installFakeShell({
      commands: {
        show_main_window: () => {
          throw 'main window missing';
        },
        'plugin:window|get_all_windows': () => ['main', 'widget'],
        'plugin:window|show': () => null,
        'plugin:window|unminimize': () => null,
        'plugin:window|set_focus': () => null,
      },
    });
    expect(await showMainWindow()).toBe(true);
    expect(shell.commandCalls().map((call) => call.cmd)).toEqual([
      'show_main_window',
      'plugin:window|get_all_windows',
      'plugin:window|show',
      'plugin:window|unminimize',
      'plugin:window|set_focus',
    ]);
  });

  it('falls back to hiding the framework widget window', async () => {
    const shell = await installFakeShell({
      commands: {
        hide_widget_window: () => {
          throw 'cannot write widget-state.json';
        },
        'plugin:window|get_all_windows': () => ['main', 'widget'],
        'plugin:window|hide': () => null,
      },
    });
    expect(await hideWidgetWindow()).toBe(true);
    expect(shell.commandCalls('plugin:window|hide')).toEqual([
      { cmd: 'plugin:window|hide', args: { label: 'widget' } },
    ]);
  });

  it('downloads through the shell and treats a blank path as none', async () => {
    const shell = await installFakeShell({ commands: { download_attachment_file: () => '  ' } });
    expect(await downloadAttachmentFile('https://files.test/a.pdf', 'a.pdf')).toBeNull();
    shell.on('download_attachment_file', () => '/home/u/Downloads/LumoDesktop/attachments/a.pdf');
    expect(await downloadAttachmentFile('https://files.test/a.pdf', 'a.pdf')).toBe(
      '/home/u/Downloads/LumoDesktop/attachments/a.pdf',
    );
  });

  it('opens privacy panes through open_path and reports a missing pane', async () => {
    const shell = await installFakeShell({ commands: { open_path: () => null } });
    expect(await openPrivacyPane('camera', 'windows')).toBe('opened');
    expect(shell.commandCalls('open_path')).toEqual([
      { cmd: 'open_path', args: { path: 'ms-settings:privacy-webcam' } },
    ]);
    expect(await openPrivacyPane('screenCapture', 'linux')).toBe('unavailable');
    expect(await openPrivacyPane('clipboard', 'macos')).toBe('unavailable');
  });

  it('falls back to a new browsing context when a link cannot be opened, but reports for panes', async () => {
    const open = vi.spyOn(window, 'open').mockReturnValue(null);
    await installFakeShell({
      commands: {
        open_path: () => {
          throw 'no opener';
        },
      },
    });
    await openExternal('https://example.test', 'channelAuthorization');
    expect(open).toHaveBeenCalledTimes(1);
    await expect(openExternal('ms-settings:privacy-webcam', 'privacyPane')).rejects.toBe('no opener');
    expect(open).toHaveBeenCalledTimes(1);
  });
});

describe('normalizeCaptureError', () => {
  const passed = new CaptureScreenError('invalidRect', 'bad rect');
  it.each([
    ['a CaptureScreenError', passed, 'invalidRect', 'bad rect'],
    ['a shell record', { code: 'permissionDenied', message: 'no access' }, 'permissionDenied', 'no access'],
    ['a record without message', { code: 'displayNotFound' }, 'displayNotFound', 'displayNotFound'],
    ['a record with an empty code', { code: '', message: 'x' }, 'captureFailed', 'x'],
    ['an error', new Error('oops'), 'captureFailed', 'oops'],
    ['a text', 'broken pipe', 'captureFailed', 'broken pipe'],
    ['nothing', undefined, 'captureFailed', '截图失败'],
    ['a numeric code', { code: 3, message: 'm' }, 'captureFailed', 'm'],
  ])('normalises %s', (_name, error, code, message) => {
    const normalised = normalizeCaptureError(error);
    expect(normalised).toBeInstanceOf(CaptureScreenError);
    expect(normalised.name).toBe('CaptureScreenError');
    expect(normalised.code).toBe(code);
    expect(normalised.message).toBe(message);
  });
  it('passes the same instance through', () => {
    expect(normalizeCaptureError(passed)).toBe(passed);
  });
});

describe('screenshot overlay and confirmation', () => {
  it('sends allowSend only when it was given and builds the capture result', async () => {
    const shell = await installFakeShell({
      commands: {
        open_native_screenshot_overlay: () => ({ status: 'cancelled' }),
        confirm_screenshot_selection: () => ({ imageBase64: 'iVBORw0KGgo=', width: 4, height: 2 }),
      },
    });
    await openNativeScreenshotOverlay({ sessionId: 's1' });
    await openNativeScreenshotOverlay({ sessionId: 's1', allowSend: false });
    const overlayArgs = shell.commandCalls('open_native_screenshot_overlay').map((c) => c.args);
    expect(overlayArgs[0]).not.toHaveProperty('allowSend');
    expect(overlayArgs[1]).toMatchObject({ allowSend: false });

    const result = await confirmScreenshotSelection({
      sessionId: 's1',
      displayId: '1',
      rect: { x: 0, y: 0, width: 4, height: 2 },
    });
    expect(shell.commandCalls('confirm_screenshot_selection')[0]?.args).toMatchObject({ annotations: [] });
    expect(result).toMatchObject({
      dataUrl: 'data:image/png;base64,iVBORw0KGgo=',
      provider: 'lumo-desktop-native',
      needsOverlay: false,
      width: 4,
      height: 2,
    });
    expect(result.blob.type).toBe('image/png');
    expect(result.blob.size).toBe(8);
  });
});

describe('clipboard images', () => {
  it('writes the Base64 under both key spellings', async () => {
    const shell = await installFakeShell({ commands: { write_image_clipboard: () => null } });
    expect(await writeImageClipboard('data:image/png;base64,QUJD')).toBeNull();
    expect(shell.commandCalls()).toEqual([
      { cmd: 'write_image_clipboard', args: { imageBase64: 'QUJD', image_base64: 'QUJD' } },
    ]);
  });

  it('falls back to the web clipboard in a secure context and forgets the shell failure', async () => {
    await installFakeShell({
      commands: {
        write_image_clipboard: () => {
          throw 'clipboard busy';
        },
      },
    });
    const write = vi.fn().mockResolvedValue(undefined);
    vi.stubGlobal('ClipboardItem', class {
      constructor(readonly items: Record<string, Blob>) {}
    });
    vi.stubGlobal('isSecureContext', true);
    Object.defineProperty(navigator, 'clipboard', { value: { write }, configurable: true });
    try {
      expect(await writeImageClipboard('QUJD')).toBeNull();
      expect(write).toHaveBeenCalledTimes(1);
    } finally {
      vi.unstubAllGlobals();
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    }
  });

  it.each([
    ['Permission denied by the window server', true],
    ['写入剪贴板被拒绝', true],
    ['未授权', true],
    ['Image decode failed', false],
  ])('classifies the failure "%s" (permission %s)', async (message, isPermission) => {
    await installFakeShell({
      commands: {
        write_image_clipboard: () => {
          throw message;
        },
      },
    });
    expect(await writeImageClipboard('QUJD')).toEqual({
      message,
      isPermission,
      requiresSecureContext: false,
      cause: message,
    });
  });

  it('reports a missing secure context when only that prevents the web write', async () => {
    vi.stubGlobal('ClipboardItem', class {});
    vi.stubGlobal('isSecureContext', false);
    Object.defineProperty(navigator, 'clipboard', { value: { write: vi.fn() }, configurable: true });
    try {
      expect(await writeImageClipboard('QUJD')).toMatchObject({ requiresSecureContext: true });
    } finally {
      vi.unstubAllGlobals();
      Object.defineProperty(navigator, 'clipboard', { value: undefined, configurable: true });
    }
  });

  it.each([
    [{ imageBase64: 'QUJD', mimeType: 'image/png', width: 1, height: 1 }],
    [{ image_base64: 'QUJD', mime_type: 'image/png', width: 1, height: 1 }],
  ])('reads an image with either key spelling', async (payload) => {
    await installFakeShell({ commands: { read_image_clipboard: () => payload } });
    const image = await readImageClipboard(() => 1700000000000);
    expect(image?.file.name).toBe('clipboard-image-1700000000000.png');
    expect(image?.file.type).toBe('image/png');
    expect(image?.base64).toBe('QUJD');
  });

  it.each([[null], [{ imageBase64: '', width: 0, height: 0 }]])('reads %j as no image', async (payload) => {
    await installFakeShell({ commands: { read_image_clipboard: () => payload } });
    expect(await readImageClipboard()).toBeNull();
  });
});

describe('text sharing', () => {
  it.each([
    [{ text: '  ', content: 'hello', url: 'https://x.test' }, '分享消息', 'hello\nhttps://x.test'],
    ['plain', '分享消息', 'plain'],
    [{ title: 'T', url: 'https://x.test' }, 'T', 'T\nhttps://x.test'],
  ])('shares %j through the shell', async (payload, title, text) => {
    const shell = await installFakeShell({ commands: { share_text: () => null } });
    await shareMessage(payload);
    expect(shell.commandCalls('share_text')[0]?.args).toEqual({ title, text });
  });

  it.each([[''], [{ text: ' ' }], [{}]])('refuses the payload %j', async (payload) => {
    await expect(shareMessage(payload)).rejects.toThrow('shareMessage payload is invalid');
  });

  it('fails without any share facility', async () => {
    await expect(shareMessage('hello')).rejects.toThrow('share is not supported');
  });
});

describe('mini-app bridge answers', () => {
  it('sends the key unchanged and an absent answer as null', async () => {
    const shell = await installFakeShell({ commands: { 'plugin:pexo-bridge|respond': () => null } });
    await respondPexoBridgeRequest('pexo-child-a:cb:0', { code: 'Pexo.OK', data: [1] });
    await respondPexoBridgeRequest('pexo-child-a:cb:1', undefined);
    expect(shell.commandCalls('plugin:pexo-bridge|respond').map((c) => c.args)).toEqual([
      { requestKey: 'pexo-child-a:cb:0', response: { code: 'Pexo.OK', data: [1] } },
      { requestKey: 'pexo-child-a:cb:1', response: null },
    ]);
  });
});

describe('database commands', () => {
  it('wraps text parameters and reads rows with sorted keys', async () => {
    const shell = await installFakeShell({ database: true });
    await dbInit('acc 1');
    expect(shell.database?.currentName()).toBe('lumo-acc_1');
    await dbExecute('CREATE TABLE t (name TEXT, n INTEGER, data BLOB, flag INTEGER)');
    expect(await dbExecute('INSERT INTO t VALUES (?, ?, X\'414243\', ?)', ['名字 "quoted"', 7, true])).toBe(1);
    expect(shell.commandCalls('db_execute')[1]?.args?.params).toEqual([wrapDbParam('名字 "quoted"'), 7, true]);
    expect(await dbQuery('SELECT n, name, data, flag FROM t')).toEqual([
      { data: 'QUJD', flag: 1, n: 7, name: '名字 "quoted"' },
    ]);
    expect(Object.keys((await dbQueryOne('SELECT n, name FROM t')) ?? {})).toEqual(['n', 'name']);
    // a name the statement repeats holds its last column's value, on every row
    await dbExecute('INSERT INTO t VALUES (?, ?, NULL, 0)', ['二', 9]);
    const repeated = await dbQuery('SELECT n AS b, name AS a, flag AS b FROM t ORDER BY n');
    expect(repeated).toEqual([
      { a: '名字 "quoted"', b: 1 },
      { a: '二', b: 0 },
    ]);
    expect(repeated.map((row) => Object.keys(row))).toEqual([
      ['a', 'b'],
      ['a', 'b'],
    ]);
    expect(await dbQueryOne('SELECT * FROM t WHERE n = ?', [8])).toBeNull();
  });

  it('applies a batch in one transaction and rolls back on failure', async () => {
    await installFakeShell({ database: true });
    await dbExecute('CREATE TABLE t (v TEXT)');
    await expect(
      dbExecuteBatch([
        { sql: 'INSERT INTO t VALUES (?)', params: ['a'] },
        { sql: 'INSERT INTO missing VALUES (?)', params: ['b'] },
      ]),
    ).rejects.toMatch(/^Batch execute failed: /);
    expect(await dbQuery('SELECT v FROM t')).toEqual([]);
    await dbExecuteBatch([{ sql: 'INSERT INTO t VALUES (?)', params: [{ b: 1, a: [2] }] }]);
    expect(await dbQuery('SELECT v FROM t')).toEqual([{ v: '{"a":[2],"b":1}' }]);
  });

  it('runs a batch that repeats texts, beyond the texts the shell keeps prepared', async () => {
    const shell = await installFakeShell({ database: true });
    const tables = Array.from({ length: 20 }, (_, i) => `t${i}`);
    await dbExecuteBatch(tables.map((t) => ({ sql: `CREATE TABLE ${t} (k TEXT PRIMARY KEY)` })));
    const rows = tables.flatMap((t) =>
      ['a', 'b', 'c'].map((k) => ({ sql: `INSERT INTO ${t} VALUES (?)`, params: [`${t}${k}`] })),
    );
    await dbExecuteBatch(rows);
    expect(shell.database?.raw('SELECT COUNT(1) AS n FROM t0')).toEqual([{ n: 3 }]);
    expect(shell.database?.raw('SELECT k FROM t19 ORDER BY k')).toEqual([
      { k: 't19a' },
      { k: 't19b' },
      { k: 't19c' },
    ]);
    // a repeated text that fails on a later run rolls the whole batch back
    await expect(
      dbExecuteBatch([
        { sql: 'INSERT INTO t0 VALUES (?)', params: ['new'] },
        { sql: 'INSERT INTO t0 VALUES (?)', params: ['t0a'] },
      ]),
    ).rejects.toMatch(/^Batch execute failed: .*UNIQUE/);
    expect(shell.database?.raw('SELECT COUNT(1) AS n FROM t0')).toEqual([{ n: 3 }]);
    await dbExecuteBatch([{ sql: 'INSERT INTO t0 VALUES (?)', params: ['new'] }]);
    expect(shell.database?.raw('SELECT COUNT(1) AS n FROM t0')).toEqual([{ n: 4 }]);
  });

  it('reports the shell texts of bad statements', async () => {
    await installFakeShell({ database: true });
    await expect(dbQuery('SELEC nothing')).rejects.toMatch(/^Prepare failed: /);
    await expect(dbExecute('SELECT 1')).rejects.toMatch(/^Execute failed: /);
  });
});
