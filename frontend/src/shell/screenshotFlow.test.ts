import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installFakeShell, type CommandHandler } from '@/test/fakeShell';
import {
  runComposerScreenshotCapture,
  runGlobalScreenshotCapture,
  type ScreenshotAttachment,
  type ScreenshotComposer,
} from './screenshotFlow';
import { startScreenshotSession } from '.';

const SESSION = {
  sessionId: 'screenshot-1',
  displays: [
    { id: '1', name: null, x: 0, y: 0, width: 10, height: 10, logicalWidth: 10, logicalHeight: 10, scaleFactor: 1 },
  ],
};
const CONFIRMED = {
  status: 'confirmed',
  action: 'preview',
  displayId: '1',
  rect: { x: 0, y: 0, width: 4, height: 2 },
  annotations: [],
};
const IMAGE = { imageBase64: 'iVBORw0KGgo=', width: 4, height: 2 };

function recorder() {
  const messages: Array<[string, string]> = [];
  return {
    messages,
    notify: {
      success: (m: string) => messages.push(['success', m]),
      warning: (m: string) => messages.push(['warning', m]),
      error: (m: string) => messages.push(['error', m]),
    },
  };
}

const t = (key: string, options?: Record<string, unknown>) =>
  options?.detail ? `${key}:${String(options.detail)}` : key;

function shellCommands(overrides: Record<string, CommandHandler> = {}) {
  return {
    start_screenshot_session: () => SESSION,
    open_native_screenshot_overlay: () => CONFIRMED,
    confirm_screenshot_selection: () => IMAGE,
    cancel_screenshot_session: () => null,
    write_image_clipboard: () => null,
    open_path: () => null,
    ...overrides,
  };
}

const fail = (value: unknown) => () => {
  throw value;
};

describe('start timeout', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('fails with captureTimeout after 15000 ms and cancels the session that arrives later', async () => {
    let answer!: (value: unknown) => void;
    const shell = await installFakeShell({
      commands: shellCommands({ start_screenshot_session: () => new Promise((r) => (answer = r)) }),
    });
    const started = startScreenshotSession();
    const settled = expect(started).rejects.toMatchObject({
      name: 'CaptureScreenError',
      code: 'captureTimeout',
      message: '截图命令 start_screenshot_session 超时（15000ms），请重试。',
    });
    await vi.advanceTimersByTimeAsync(14999);
    expect(shell.commandCalls('cancel_screenshot_session')).toEqual([]);
    await vi.advanceTimersByTimeAsync(1);
    await settled;
    answer({ sessionId: 'screenshot-late', displays: [] });
    await vi.advanceTimersByTimeAsync(0);
    expect(shell.commandCalls('cancel_screenshot_session')).toEqual([
      { cmd: 'cancel_screenshot_session', args: { sessionId: 'screenshot-late' } },
    ]);
  });

  it('answers in time without cancelling anything', async () => {
    const shell = await installFakeShell({ commands: shellCommands() });
    await expect(startScreenshotSession({ hideCurrentWindow: true })).resolves.toEqual(SESSION);
    await vi.advanceTimersByTimeAsync(20000);
    expect(shell.commandCalls('start_screenshot_session')[0]?.args).toEqual({ hideCurrentWindow: true });
    expect(shell.commandCalls('cancel_screenshot_session')).toEqual([]);
  });
});

describe('runGlobalScreenshotCapture', () => {
  it('captures without hiding or sending and copies the image', async () => {
    const shell = await installFakeShell({ commands: shellCommands() });
    const { messages, notify } = recorder();
    expect(await runGlobalScreenshotCapture({ notify, t })).toEqual({ status: 'copied' });
    expect(shell.commandCalls().map((c) => c.cmd)).toEqual([
      'start_screenshot_session',
      'open_native_screenshot_overlay',
      'confirm_screenshot_selection',
      'write_image_clipboard',
    ]);
    expect(shell.commandCalls('start_screenshot_session')[0]?.args).toEqual({ hideCurrentWindow: false });
    expect(shell.commandCalls('open_native_screenshot_overlay')[0]?.args).toEqual({
      sessionId: 'screenshot-1',
      labels: {
        confirm: 'chat:screenshot.confirm',
        cancel: 'chat:screenshot.cancel',
        reset: 'chat:screenshot.reset',
        send: 'chat:screenshot.send',
      },
      allowSend: false,
    });
    expect(messages).toEqual([['success', 'chat:screenshot.copiedToClipboard']]);
  });

  it.each([
    ['no display', { start_screenshot_session: () => ({ ...SESSION, displays: [] }) }, 'cancelled', []],
    ['a cancelled overlay', { open_native_screenshot_overlay: () => ({ status: 'cancelled' }) }, 'cancelled', []],
    [
      'a failed overlay',
      { open_native_screenshot_overlay: fail({ code: 'displayNotFound', message: 'gone' }) },
      'failed',
      [['error', 'gone']],
    ],
    [
      'a failed confirmation',
      { confirm_screenshot_selection: fail({ code: 'invalidRect', message: '' }) },
      'failed',
      [['error', 'invalidRect']],
    ],
  ])('cancels the session after %s', async (_name, overrides, status, messagesExpected) => {
    const shell = await installFakeShell({ commands: shellCommands(overrides) });
    const { messages, notify } = recorder();
    expect((await runGlobalScreenshotCapture({ notify, t })).status).toBe(status);
    expect(shell.commandCalls('cancel_screenshot_session')).toEqual([
      { cmd: 'cancel_screenshot_session', args: { sessionId: 'screenshot-1' } },
    ]);
    expect(messages).toEqual(messagesExpected);
  });

  it.each([
    [{ code: 'permissionDenied', message: 'x' }, 'chat:screenshot.errors.permissionDenied'],
    [{ code: 'captureFailed', message: 'display lost' }, 'display lost'],
    ['', '截图失败'],
  ])('reports a failed start %j without a session to cancel', async (error, message) => {
    const shell = await installFakeShell({
      commands: shellCommands({ start_screenshot_session: fail(error) }),
    });
    const { messages, notify } = recorder();
    expect((await runGlobalScreenshotCapture({ notify, t })).status).toBe('failed');
    expect(messages).toEqual([['error', message]]);
    expect(shell.commandCalls('cancel_screenshot_session')).toEqual([]);
  });

  it('warns when the clipboard cannot take the image', async () => {
    await installFakeShell({ commands: shellCommands({ write_image_clipboard: fail('no clipboard') }) });
    const { messages, notify } = recorder();
    expect((await runGlobalScreenshotCapture({ notify, t })).status).toBe('clipboardFailed');
    expect(messages).toEqual([['warning', 'chat:screenshot.warnings.clipboardOnlyFailed']]);
  });

  it('ignores a second shortcut while one capture runs', async () => {
    let answer!: (value: unknown) => void;
    await installFakeShell({
      commands: shellCommands({ open_native_screenshot_overlay: () => new Promise((r) => (answer = r)) }),
    });
    const { notify } = recorder();
    const first = runGlobalScreenshotCapture({ notify, t });
    await vi.waitFor(() => expect(answer).toBeTypeOf('function'));
    expect(await runGlobalScreenshotCapture({ notify, t })).toEqual({ status: 'ignored' });
    answer({ status: 'cancelled' });
    expect(await first).toEqual({ status: 'cancelled' });
  });
});

function fakeComposer(overrides: Partial<ScreenshotComposer> = {}) {
  const pending: ScreenshotAttachment[] = [];
  const sentTexts: string[] = [];
  const sentAttachments: ScreenshotAttachment[][] = [];
  const composer: ScreenshotComposer = {
    isReadOnly: false,
    hideWindowWhileCapturing: false,
    getDraftText: () => '  hello  ',
    sendText: async (text) => {
      sentTexts.push(text);
    },
    getPendingAttachments: () => [...pending],
    sendAttachments: async (list) => {
      sentAttachments.push(list);
      return true;
    },
    addPendingAttachment: (attachment) => pending.push(attachment),
    ...overrides,
  };
  return { composer, pending, sentTexts, sentAttachments };
}

describe('runComposerScreenshotCapture', () => {
  it('adds a previewed screenshot to the pending attachments', async () => {
    const shell = await installFakeShell({ commands: shellCommands() });
    const { composer, pending } = fakeComposer({ hideWindowWhileCapturing: true });
    const { notify } = recorder();
    const result = await runComposerScreenshotCapture(composer, {}, { notify, t, now: () => 42 });
    expect(result.status).toBe('attached');
    expect(pending.map((a) => [a.file.name, a.type, a.source])).toEqual([['screenshot-42.png', 'image', 'screenshot']]);
    expect(shell.commandCalls('start_screenshot_session')[0]?.args).toEqual({ hideCurrentWindow: true });
    expect(shell.commandCalls('open_native_screenshot_overlay')[0]?.args).toMatchObject({ allowSend: true });
  });

  it('sends the draft text first, then the pending attachments with the screenshot', async () => {
    await installFakeShell({
      commands: shellCommands({ open_native_screenshot_overlay: () => ({ ...CONFIRMED, action: 'send' }) }),
    });
    const { composer, sentTexts, sentAttachments, pending } = fakeComposer();
    const { notify } = recorder();
    expect((await runComposerScreenshotCapture(composer, {}, { notify, t })).status).toBe('sent');
    expect(sentTexts).toEqual(['hello']);
    expect(sentAttachments[0]).toHaveLength(1);
    expect(pending).toEqual([]);
  });

  it('keeps the screenshot pending when sending is refused', async () => {
    await installFakeShell({
      commands: shellCommands({ open_native_screenshot_overlay: () => ({ ...CONFIRMED, action: 'send' }) }),
    });
    const { composer, pending } = fakeComposer({ sendAttachments: async () => false });
    const { messages, notify } = recorder();
    expect((await runComposerScreenshotCapture(composer, {}, { notify, t })).status).toBe('attached');
    expect(pending).toHaveLength(1);
    expect(messages).toEqual([['error', 'chat:screenshot.errors.sendFailed']]);
  });

  it.each([
    ['a read-only composer', { isReadOnly: true }, {}],
  ])('ignores %s unless clipboard-only', async (_name, composerOverrides, options) => {
    const shell = await installFakeShell({ commands: shellCommands() });
    const { composer } = fakeComposer(composerOverrides);
    expect(await runComposerScreenshotCapture(composer, options, { notify: recorder().notify, t })).toEqual({
      status: 'ignored',
    });
    expect(shell.commandCalls()).toEqual([]);
  });

  it('only copies for a read-only composer reached by the shortcut, without a send button', async () => {
    const shell = await installFakeShell({ commands: shellCommands() });
    const { composer, pending } = fakeComposer({ isReadOnly: true });
    const { messages, notify } = recorder();
    const result = await runComposerScreenshotCapture(composer, { clipboardOnly: true }, { notify, t });
    expect(result.status).toBe('copied');
    expect(shell.commandCalls('open_native_screenshot_overlay')[0]?.args).toMatchObject({ allowSend: false });
    expect(pending).toEqual([]);
    expect(messages).toEqual([['success', 'chat:screenshot.copiedToClipboard']]);
  });

  it('says it is desktop-only outside the shell', async () => {
    const { composer } = fakeComposer();
    const { messages, notify } = recorder();
    expect(await runComposerScreenshotCapture(composer, {}, { notify, t })).toEqual({ status: 'unsupported' });
    expect(messages).toEqual([['error', 'chat:screenshot.errors.desktopOnly']]);
  });

  it.each([
    ['no display', { start_screenshot_session: () => ({ ...SESSION, displays: [] }) }, 'noDisplay', [['error', 'chat:screenshot.errors.noDisplay']]],
    ['a cancelled overlay', { open_native_screenshot_overlay: () => ({ status: 'cancelled' }) }, 'cancelled', []],
    ['a failed confirmation', { confirm_screenshot_selection: fail({ code: 'encodeFailed', message: 'png' }) }, 'failed', [['error', 'png']]],
  ])('cancels the session after %s', async (_name, overrides, status, expectedMessages) => {
    const shell = await installFakeShell({ commands: shellCommands(overrides) });
    const { composer } = fakeComposer();
    const { messages, notify } = recorder();
    expect((await runComposerScreenshotCapture(composer, {}, { notify, t })).status).toBe(status);
    expect(shell.commandCalls('cancel_screenshot_session')).toHaveLength(1);
    expect(messages).toEqual(expectedMessages);
  });

  it('shows the clipboard failure with its detail but still attaches', async () => {
    await installFakeShell({ commands: shellCommands({ write_image_clipboard: fail('busy') }) });
    const { composer, pending } = fakeComposer();
    const { messages, notify } = recorder();
    await runComposerScreenshotCapture(composer, {}, { notify, t });
    expect(pending).toHaveLength(1);
    expect(messages).toEqual([['warning', 'chat:screenshot.warnings.clipboardFailedWithDetail:busy']]);
  });

  it('tells a Linux user where the screen-recording permission lives', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (X11; Linux x86_64)');
    const shell = await installFakeShell({
      commands: shellCommands({ start_screenshot_session: fail({ code: 'permissionDenied', message: 'no' }) }),
    });
    const { composer } = fakeComposer();
    const { messages, notify } = recorder();
    expect((await runComposerScreenshotCapture(composer, {}, { notify, t })).status).toBe('failed');
    expect(messages).toEqual([
      ['error', 'chat:screenshot.errors.permissionDenied'],
      ['warning', 'chat:screenshot.errors.permissionSettingsUnavailable'],
    ]);
    expect(shell.commandCalls('open_path')).toEqual([]);
  });

  it('opens the screen-recording pane on macOS', async () => {
    vi.spyOn(navigator, 'userAgent', 'get').mockReturnValue('Mozilla/5.0 (Macintosh; Intel Mac OS X 14_0)');
    const shell = await installFakeShell({
      commands: shellCommands({ start_screenshot_session: fail({ code: 'permissionDenied', message: 'no' }) }),
    });
    const { composer } = fakeComposer();
    await runComposerScreenshotCapture(composer, {}, { notify: recorder().notify, t });
    expect(shell.commandCalls('open_path')[0]?.args).toEqual({
      path: 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture',
    });
  });
});
