// The front end's side of the contract with the desktop shell: presence, the command invoker,
// the window label and one thin wrapper per shell command. Outside the shell no command is
// attempted; every wrapper then answers as documented on it.
import { IPC_GLOBAL, PUBLIC_API_GLOBAL, SHELL_MARKER } from '@lumo/page-api';
import {
  base64ToBlob,
  pngDataUrl,
  stripPngDataUrlPrefix,
  textToBase64,
} from '@/lib/base64';
import type {
  ClipboardImage,
  ClipboardImagePayload,
  ClipboardWriteFailure,
  DbBatchStatement,
  DbRow,
  DesktopDeviceInfo,
  DesktopSettingResult,
  DownloadedFile,
  HttpRequest,
  HttpResponse,
  InstalledDesktopVersion,
  MainWindowContentLayoutInset,
  MediaFileForUpload,
  MediaFileReadResult,
  MessageNotificationPayload,
  NativeCallAudioDevices,
  NativeCallCameraStageFrame,
  NativeCallEvent,
  NativeCallJoinInput,
  NativeCallPresentationStageFrame,
  NativeCallScreenShareSource,
  NativeCallScreenShareSourceSelection,
  NativeCallVideoFrame,
  NotificationPermissionState,
  ScreenshotAnnotation,
  ScreenshotCaptureResult,
  ScreenshotOverlayAnswer,
  ScreenshotOverlayLabels,
  ScreenshotRect,
  ScreenshotSession,
  TaskbarHiddenState,
  WrappedDbParam,
} from './shellTypes';

export type * from './shellTypes';

/** Calls one shell command with its camelCase argument object. */
export type ShellInvoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

type ShellScope = Record<string, unknown>;

function scopes(): ShellScope[] {
  const list: ShellScope[] = [];
  if (typeof globalThis !== 'undefined') list.push(globalThis as unknown as ShellScope);
  if (typeof window !== 'undefined' && (window as unknown) !== globalThis) {
    list.push(window as unknown as ShellScope);
  }
  return list;
}

function windowScope(): ShellScope | undefined {
  return typeof window === 'undefined' ? undefined : (window as unknown as ShellScope);
}

/**
 * True when the page runs inside the desktop shell: the framework's marker, or one of its two
 * injected objects, is present on the global object or the window.
 */
export function isDesktopShell(): boolean {
  return scopes().some(
    (scope) =>
      Boolean(scope[SHELL_MARKER]) ||
      scope[PUBLIC_API_GLOBAL] !== undefined ||
      scope[IPC_GLOBAL] !== undefined,
  );
}

/** The narrower test of the window commands: only the window object, only the injected objects. */
export function hasShellWindowApi(): boolean {
  const scope = windowScope();
  if (!scope) return false;
  return scope[PUBLIC_API_GLOBAL] !== undefined || scope[IPC_GLOBAL] !== undefined;
}

interface InvokerCarrier {
  invoke?: (cmd: string, args?: unknown) => Promise<unknown>;
}

function invokerOf(value: unknown): ShellInvoke | null {
  if (!value || typeof value !== 'object') return null;
  const carrier = value as InvokerCarrier;
  if (typeof carrier.invoke !== 'function') return null;
  const invoke = carrier.invoke.bind(value);
  return <T>(cmd: string, args?: Record<string, unknown>) => invoke(cmd, args) as Promise<T>;
}

/**
 * Resolves the command invoker: the internal IPC object's, else the public API object's, else the
 * framework page interface's (loaded on demand). Null when none can be had.
 */
export async function getShellInvoke(): Promise<ShellInvoke | null> {
  for (const name of [IPC_GLOBAL, PUBLIC_API_GLOBAL]) {
    for (const scope of scopes()) {
      const invoke = invokerOf(scope[name]);
      if (invoke) return invoke;
    }
  }
  try {
    const pageApi = await import('@lumo/page-api');
    return <T>(cmd: string, args?: Record<string, unknown>) => pageApi.invoke<T>(cmd, args);
  } catch {
    return null;
  }
}

/** The label of the window this page runs in; "main" outside the shell or when unreadable. */
export async function getWindowLabel(): Promise<string> {
  if (!isDesktopShell()) return 'main';
  try {
    const { getCurrentWindow } = await import('@lumo/page-api');
    const label = getCurrentWindow().label;
    return typeof label === 'string' && label ? label : 'main';
  } catch {
    return 'main';
  }
}

/** Raised by wrappers whose command has no browser counterpart when called outside the shell. */
export class ShellUnavailableError extends Error {
  constructor(command: string) {
    super(`desktop shell unavailable: ${command}`);
    this.name = 'ShellUnavailableError';
  }
}

export function errorMessage(error: unknown): string {
  if (error instanceof Error) return error.message;
  if (typeof error === 'string') return error;
  if (error && typeof error === 'object' && typeof (error as { message?: unknown }).message === 'string') {
    return (error as { message: string }).message;
  }
  return error === undefined || error === null ? '' : String(error);
}

/** Invokes inside the shell; rejects with `ShellUnavailableError` outside it or without invoker. */
async function invokeRequired<T>(command: string, args?: Record<string, unknown>): Promise<T> {
  if (!isDesktopShell()) throw new ShellUnavailableError(command);
  const invoke = await getShellInvoke();
  if (!invoke) throw new ShellUnavailableError(command);
  return args === undefined ? invoke<T>(command) : invoke<T>(command, args);
}

// ---------------------------------------------------------------------------------------------
// Logging

export async function logFrontend(level: string, message: string, timestamp: number): Promise<void> {
  if (!isDesktopShell()) return;
  await invokeRequired('log_frontend', { level, message, timestamp });
}

/** The end of the shell's main log; null outside the shell, an explanatory text on failure. */
export async function readLogTail(lines = 200): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    return await invokeRequired<string>('read_log_tail', { lines });
  } catch (error) {
    return `讀取後端日誌失敗：${errorMessage(error)}`;
  }
}

export async function getDesktopDeviceInfo(): Promise<DesktopDeviceInfo | null> {
  if (!isDesktopShell()) return null;
  return invokeRequired<DesktopDeviceInfo>('get_desktop_device_info');
}

// ---------------------------------------------------------------------------------------------
// HTTP relay and database

export function httpRequest(request: HttpRequest): Promise<HttpResponse> {
  return invokeRequired<HttpResponse>('http_request', { request });
}

export const DB_PARAM_MARKER = '__lumoDbParam';

/** Wraps a text parameter so that any character survives the command channel. */
export function wrapDbParam(text: string): WrappedDbParam {
  return { [DB_PARAM_MARKER]: 'string', encoding: 'base64', value: textToBase64(text) };
}

export function wrapDbParams(params: readonly unknown[]): unknown[] {
  return params.map((param) => (typeof param === 'string' ? wrapDbParam(param) : param));
}

export function dbInit(accountId?: string | null): Promise<void> {
  return invokeRequired<void>('db_init', { accountId: accountId ?? null });
}

export function dbExecute(sql: string, params: readonly unknown[] = []): Promise<number> {
  return invokeRequired<number>('db_execute', { sql, params: wrapDbParams(params) });
}

export function dbQuery<T extends DbRow = DbRow>(
  sql: string,
  params: readonly unknown[] = [],
): Promise<T[]> {
  return invokeRequired<T[]>('db_query', { sql, params: wrapDbParams(params) });
}

export function dbQueryOne<T extends DbRow = DbRow>(
  sql: string,
  params: readonly unknown[] = [],
): Promise<T | null> {
  return invokeRequired<T | null>('db_query_one', { sql, params: wrapDbParams(params) });
}

export function dbExecuteBatch(statements: readonly DbBatchStatement[]): Promise<void> {
  return invokeRequired<void>('db_execute_batch', {
    statements: statements.map((statement) => ({
      sql: statement.sql,
      params: wrapDbParams(statement.params ?? []),
    })),
  });
}

// ---------------------------------------------------------------------------------------------
// Files, downloads, media and sharing

export const DESKTOP_DOWNLOAD_UNAVAILABLE = '桌面下載能力不可用';
export const DOWNLOAD_PATH_UNAVAILABLE = '下載路徑不可用';

function browserDownload(url: string, fileName: string | undefined): void {
  const anchor = document.createElement('a');
  anchor.href = url;
  anchor.rel = 'noopener';
  if (fileName) anchor.download = fileName;
  document.body.appendChild(anchor);
  anchor.click();
  anchor.remove();
}

function nonBlankText(value: unknown): string | null {
  return typeof value === 'string' && value.trim() ? value : null;
}

/**
 * Downloads an attachment: into the Downloads folder inside the shell (answers the saved path, or
 * null when the shell gives none), through the browser outside it (answers null).
 */
export async function downloadAttachmentFile(url: string, fileName?: string): Promise<string | null> {
  if (!isDesktopShell()) {
    browserDownload(url, fileName);
    return null;
  }
  const invoke = await getShellInvoke();
  if (!invoke) throw new Error(DESKTOP_DOWNLOAD_UNAVAILABLE);
  const args: Record<string, unknown> = { url };
  if (fileName !== undefined) args.fileName = fileName;
  return nonBlankText(await invoke<unknown>('download_attachment_file', args));
}

export interface GeneratedFile {
  contentBase64: string;
  fileName: string;
  subDirectory?: string;
}

/** Saves a generated file under Downloads; outside the shell callers download through the page. */
export async function saveGeneratedFileToDownloads(file: GeneratedFile): Promise<string> {
  if (!isDesktopShell()) throw new ShellUnavailableError('save_generated_file_to_downloads');
  const invoke = await getShellInvoke();
  if (!invoke) throw new Error(DESKTOP_DOWNLOAD_UNAVAILABLE);
  const path = nonBlankText(
    await invoke<unknown>('save_generated_file_to_downloads', {
      contentBase64: file.contentBase64,
      fileName: file.fileName,
      subDirectory: file.subDirectory,
    }),
  );
  if (!path) throw new Error(DOWNLOAD_PATH_UNAVAILABLE);
  return path;
}

export async function readMediaFileForUpload(path: string): Promise<MediaFileReadResult> {
  if (!isDesktopShell()) return { status: 'unsupported' };
  const file = await invokeRequired<MediaFileForUpload>('read_media_file_for_upload', { path });
  return { status: 'ok', file };
}

export async function getInstalledDesktopVersion(): Promise<InstalledDesktopVersion | null> {
  if (!isDesktopShell()) return null;
  try {
    return (await invokeRequired<InstalledDesktopVersion | null>('get_installed_desktop_version')) ?? null;
  } catch {
    return null;
  }
}

export function downloadAndOpenUpdateInstaller(url: string, version: string): Promise<DownloadedFile> {
  return invokeRequired<DownloadedFile>('download_and_open_update_installer', { url, version });
}

/** What an opened URL is for: links fall back to a new browsing context, the others report. */
export type OpenTargetKind = 'link' | 'channelAuthorization' | 'downloadLocation' | 'privacyPane';

function openInNewBrowsingContext(url: string): void {
  window.open(url, '_blank', 'noopener,noreferrer');
}

/** Opens a URL or a path with the system's opener inside the shell, in a new tab outside it. */
export async function openExternal(value: string, kind: OpenTargetKind = 'link'): Promise<void> {
  const target = value.trim();
  if (!target) throw new Error('URL is required');
  if (!isDesktopShell()) {
    if (kind === 'privacyPane') throw new ShellUnavailableError('open_path');
    openInNewBrowsingContext(target);
    return;
  }
  try {
    await invokeRequired<void>('open_path', { path: target });
  } catch (error) {
    if (kind === 'link' || kind === 'channelAuthorization') {
      openInNewBrowsingContext(target);
      return;
    }
    throw error;
  }
}

export type PrivacyPane = 'screenCapture' | 'microphone' | 'camera' | 'clipboard';

const MACOS_PRIVACY_PANES: Partial<Record<PrivacyPane, string>> = {
  screenCapture: 'x-apple.systempreferences:com.apple.preference.security?Privacy_ScreenCapture',
  microphone: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Microphone',
  camera: 'x-apple.systempreferences:com.apple.preference.security?Privacy_Camera',
};

const WINDOWS_PRIVACY_PANES: Record<PrivacyPane, string> = {
  screenCapture: 'ms-settings:privacy-graphicscapture',
  microphone: 'ms-settings:privacy-microphone',
  camera: 'ms-settings:privacy-webcam',
  clipboard: 'ms-settings:privacy-clipboard',
};

export type DesktopPlatform = 'macos' | 'windows' | 'linux' | 'other';

export function detectDesktopPlatform(userAgent = navigator.userAgent): DesktopPlatform {
  if (/Mac OS X|Macintosh/i.test(userAgent)) return 'macos';
  if (/Windows/i.test(userAgent)) return 'windows';
  if (/Linux|X11/i.test(userAgent)) return 'linux';
  return 'other';
}

/** The system settings URL of a privacy pane, or null when the system has no such pane. */
export function privacyPaneUrl(pane: PrivacyPane, platform = detectDesktopPlatform()): string | null {
  if (platform === 'macos') return MACOS_PRIVACY_PANES[pane] ?? null;
  if (platform === 'windows') return WINDOWS_PRIVACY_PANES[pane];
  return null;
}

export type PrivacyPaneOutcome = 'opened' | 'unavailable';

/**
 * Opens a system privacy pane inside the shell. 'unavailable' means the system offers no such
 * pane (or the page runs outside the shell): the caller shows its message instead.
 */
export async function openPrivacyPane(
  pane: PrivacyPane,
  platform = detectDesktopPlatform(),
): Promise<PrivacyPaneOutcome> {
  const url = privacyPaneUrl(pane, platform);
  if (!url || !isDesktopShell()) return 'unavailable';
  await openExternal(url, 'privacyPane');
  return 'opened';
}

export type SharePayload = string | { text?: unknown; content?: unknown; title?: unknown; url?: unknown };

function firstNonBlank(...values: unknown[]): string | null {
  for (const value of values) {
    if (typeof value === 'string' && value.trim()) return value;
  }
  return null;
}

function isNotAllowed(error: unknown): boolean {
  return error instanceof Error && error.name === 'NotAllowedError';
}

/** Shares a text (a mini-app's share request): the system share sheet, the shell, the clipboard. */
export async function shareMessage(payload: SharePayload): Promise<void> {
  const text =
    typeof payload === 'string'
      ? firstNonBlank(payload)
      : payload && typeof payload === 'object'
        ? firstNonBlank(payload.text, payload.content, payload.title, payload.url)
        : null;
  if (!text) throw new Error('shareMessage payload is invalid');
  const record = typeof payload === 'object' ? payload : {};
  const title = firstNonBlank(record.title) ?? '分享消息';
  const url = firstNonBlank(record.url);
  const joined = url && url !== text ? `${text}\n${url}` : text;

  if (typeof navigator.share === 'function') {
    try {
      await navigator.share({ title, text, ...(url ? { url } : {}) });
      return;
    } catch (error) {
      if (!isNotAllowed(error)) throw error;
    }
  }
  if (isDesktopShell()) {
    await invokeRequired<void>('share_text', { title, text: joined });
    return;
  }
  if (navigator.clipboard && typeof navigator.clipboard.writeText === 'function') {
    await navigator.clipboard.writeText(joined);
    return;
  }
  throw new Error('share is not supported');
}

// ---------------------------------------------------------------------------------------------
// Window commands

type WindowCommandOutcome<T> = { ok: true; value: T } | { ok: false; error: unknown };

async function runWindowCommand<T>(
  command: string,
  args?: Record<string, unknown>,
): Promise<WindowCommandOutcome<T>> {
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return { ok: false, error: new ShellUnavailableError(command) };
    const value = args === undefined ? await invoke<T>(command) : await invoke<T>(command, args);
    return { ok: true, value };
  } catch (error) {
    return { ok: false, error };
  }
}

/** Calls a window command inside the shell; true when it succeeded. */
export async function invokeWindowCommand(
  command: string,
  args?: Record<string, unknown>,
): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  return (await runWindowCommand(command, args)).ok;
}

async function frameworkWindow(label: string) {
  const { getWindow } = await import('@lumo/page-api');
  return getWindow(label);
}

export async function showMainWindow(): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  if (await invokeWindowCommand('show_main_window')) return true;
  try {
    const main = await frameworkWindow('main');
    if (!main) return false;
    await main.show();
    await main.unminimize();
    await main.setFocus();
    return true;
  } catch {
    return false;
  }
}

export async function hideWidgetWindow(): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  if (await invokeWindowCommand('hide_widget_window')) return true;
  try {
    const widget = await frameworkWindow('widget');
    if (!widget) return false;
    await widget.hide();
    return true;
  } catch {
    return false;
  }
}

export function setWidgetSessionEnabled(enabled: boolean): Promise<boolean> {
  return invokeWindowCommand('set_widget_session_enabled', { enabled });
}

export function setWidgetPosition(x: number, y: number): Promise<boolean> {
  return invokeWindowCommand('set_widget_position', { x, y });
}

export async function moveWidgetBy(dx: number, dy: number): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  const outcome = await runWindowCommand('move_widget_by', { dx, dy });
  if (!outcome.ok) console.error('Drag error:', outcome.error);
  return outcome.ok;
}

/** True only when the shell answers that the widget window holds the keyboard focus. */
export async function focusWidgetWindow(): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  const outcome = await runWindowCommand<unknown>('focus_widget_window');
  return outcome.ok && outcome.value === true;
}

export function updateUnreadCount(unreadCount: number): Promise<boolean> {
  return invokeWindowCommand('update_unread_count', { unreadCount });
}

export interface MainWindowSizeRequest {
  minWidth: number;
  minHeight: number;
  targetWidth: number;
  targetHeight: number;
}

export async function ensureMainWindowSize(request: MainWindowSizeRequest): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  const args = { ...request };
  console.info('[WindowSize] ensure_main_window_size request', args);
  const outcome = await runWindowCommand('ensure_main_window_size', args);
  console.info('[WindowSize] ensure_main_window_size done', { ok: outcome.ok });
  if (!outcome.ok) console.warn('[WindowSize] ensure_main_window_size failed', args, outcome.error);
  return outcome.ok;
}

export function getMainWindowContentLayoutInset(): Promise<MainWindowContentLayoutInset> {
  return invokeRequired<MainWindowContentLayoutInset>('get_main_window_content_layout_inset');
}

/** Reads the taskbar-hidden state from a bare boolean or an object holding `hidden`. */
export function parseTaskbarHiddenState(value: unknown): TaskbarHiddenState | undefined {
  if (typeof value === 'boolean') return { hidden: value };
  if (value && typeof value === 'object' && typeof (value as { hidden?: unknown }).hidden === 'boolean') {
    return { hidden: (value as { hidden: boolean }).hidden };
  }
  return undefined;
}

export async function getMainWindowTaskbarHiddenState(): Promise<TaskbarHiddenState> {
  if (!isDesktopShell()) return { hidden: false };
  try {
    const answer = await invokeRequired<unknown>('get_main_window_taskbar_hidden_state');
    return parseTaskbarHiddenState(answer) ?? { hidden: false };
  } catch {
    return { hidden: false };
  }
}

// ---------------------------------------------------------------------------------------------
// Desktop settings

export const DESKTOP_SETTING_UNSUPPORTED = '目前環境不支援桌面原生設定';

/** Maps a failed settings call to the text shown to the user. */
export function desktopSettingErrorText(error: unknown): string {
  const message = errorMessage(error);
  if (message.includes("reading 'invoke'") || message.includes('reading "invoke"')) {
    return DESKTOP_SETTING_UNSUPPORTED;
  }
  return message.trim() ? message : 'unknown error';
}

export async function invokeDesktopSetting(
  command: string,
  args?: Record<string, unknown>,
): Promise<DesktopSettingResult> {
  if (!isDesktopShell()) return { ok: false, error: DESKTOP_SETTING_UNSUPPORTED };
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return { ok: false, error: DESKTOP_SETTING_UNSUPPORTED };
    if (args === undefined) await invoke(command);
    else await invoke(command, args);
    return { ok: true };
  } catch (error) {
    return { ok: false, error: desktopSettingErrorText(error) };
  }
}

export function registerToggleMainWindowShortcut(shortcut: string): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('register_toggle_main_window_shortcut', { shortcut });
}

export function registerScreenshotShortcut(shortcut: string): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('register_screenshot_shortcut', { shortcut });
}

export function setLaunchAtLoginEnabled(enabled: boolean): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('set_launch_at_login_enabled', { enabled });
}

export function showMessageNotification(
  payload: MessageNotificationPayload,
): Promise<DesktopSettingResult> {
  return invokeDesktopSetting('show_message_notification', { payload });
}

/** Runs a reader that must never reject: any failure, synchronous ones included, gives `fallback`. */
async function readOrFallback<T>(
  command: string,
  accept: (value: unknown) => value is T,
  fallback: T,
): Promise<T> {
  if (!isDesktopShell()) return fallback;
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return fallback;
    const value = await invoke<unknown>(command);
    return accept(value) ? value : fallback;
  } catch {
    return fallback;
  }
}

const isBoolean = (value: unknown): value is boolean => typeof value === 'boolean';
const isPermissionState = (value: unknown): value is NotificationPermissionState =>
  typeof value === 'string' && value.length > 0;

export function getLaunchAtLoginEnabled(): Promise<boolean> {
  return readOrFallback('get_launch_at_login_enabled', isBoolean, false);
}

export function getNotificationPermissionState(): Promise<NotificationPermissionState> {
  return readOrFallback('get_notification_permission_state', isPermissionState, 'unsupported');
}

export function requestNotificationPermission(): Promise<NotificationPermissionState> {
  return readOrFallback('request_notification_permission', isPermissionState, 'unsupported');
}

// ---------------------------------------------------------------------------------------------
// Screenshot commands

export type CaptureScreenErrorCode =
  | 'permissionDenied'
  | 'displayNotFound'
  | 'invalidRect'
  | 'captureFailed'
  | 'encodeFailed'
  | 'unsupportedPlatform'
  | 'invalidAnnotation'
  | 'invalidOutput'
  | 'captureTimeout';

export class CaptureScreenError extends Error {
  readonly code: string;
  constructor(code: string, message: string) {
    super(message);
    this.name = 'CaptureScreenError';
    this.code = code;
  }
}

/** Turns whatever a screenshot command rejected with into a `CaptureScreenError`. */
export function normalizeCaptureError(error: unknown): CaptureScreenError {
  if (error instanceof CaptureScreenError) return error;
  if (error && typeof error === 'object' && typeof (error as { code?: unknown }).code === 'string') {
    const record = error as { code: string; message?: unknown };
    const code = record.code || 'captureFailed';
    const message =
      typeof record.message === 'string' && record.message ? record.message : code;
    return new CaptureScreenError(code, message);
  }
  const message = errorMessage(error);
  return new CaptureScreenError('captureFailed', message || '截图失败');
}

export const SCREENSHOT_START_TIMEOUT_MS = 15000;
export const SCREENSHOT_UNSUPPORTED_MESSAGE = '未检测到桌面环境，无法截图。';

async function screenshotInvoker(): Promise<ShellInvoke> {
  const invoke = isDesktopShell() ? await getShellInvoke() : null;
  if (!invoke) throw new CaptureScreenError('unsupportedPlatform', SCREENSHOT_UNSUPPORTED_MESSAGE);
  return invoke;
}

export interface StartScreenshotOptions {
  hideCurrentWindow?: boolean;
}

/**
 * Starts a capture session. The shell has 15000 ms to answer; a session that arrives later is
 * cancelled at once, since nobody is waiting for it any more.
 */
export async function startScreenshotSession(
  options: StartScreenshotOptions = {},
): Promise<ScreenshotSession> {
  const invoke = await screenshotInvoker();
  const command = 'start_screenshot_session';
  let timedOut = false;
  let timer: ReturnType<typeof setTimeout> | undefined;
  const started = invoke<ScreenshotSession>(command, {
    hideCurrentWindow: options.hideCurrentWindow ?? false,
  });
  const timeout = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      reject(
        new CaptureScreenError(
          'captureTimeout',
          `截图命令 ${command} 超时（${SCREENSHOT_START_TIMEOUT_MS}ms），请重试。`,
        ),
      );
    }, SCREENSHOT_START_TIMEOUT_MS);
  });
  started.then(
    (session) => {
      if (timedOut && session?.sessionId) void cancelScreenshotSession(session.sessionId);
    },
    () => undefined,
  );
  try {
    return await Promise.race([started, timeout]);
  } catch (error) {
    throw normalizeCaptureError(error);
  } finally {
    clearTimeout(timer);
  }
}

export interface OpenOverlayOptions {
  sessionId: string;
  labels?: ScreenshotOverlayLabels;
  allowSend?: boolean;
}

export async function openNativeScreenshotOverlay(
  options: OpenOverlayOptions,
): Promise<ScreenshotOverlayAnswer> {
  const invoke = await screenshotInvoker();
  const args: Record<string, unknown> = { sessionId: options.sessionId, labels: options.labels };
  if (typeof options.allowSend === 'boolean') args.allowSend = options.allowSend;
  try {
    return await invoke<ScreenshotOverlayAnswer>('open_native_screenshot_overlay', args);
  } catch (error) {
    throw normalizeCaptureError(error);
  }
}

export interface ConfirmSelectionOptions {
  sessionId: string;
  displayId: string;
  rect: ScreenshotRect;
  annotations?: ScreenshotAnnotation[];
}

export async function confirmScreenshotSelection(
  options: ConfirmSelectionOptions,
): Promise<ScreenshotCaptureResult> {
  const invoke = await screenshotInvoker();
  let answer: { imageBase64: string; width: number; height: number };
  try {
    answer = await invoke('confirm_screenshot_selection', {
      sessionId: options.sessionId,
      displayId: options.displayId,
      rect: options.rect,
      annotations: options.annotations ?? [],
    });
  } catch (error) {
    throw normalizeCaptureError(error);
  }
  return {
    dataUrl: pngDataUrl(answer.imageBase64),
    blob: base64ToBlob(answer.imageBase64, 'image/png'),
    provider: 'lumo-desktop-native',
    needsOverlay: false,
    width: answer.width,
    height: answer.height,
  };
}

/** Cancels a capture session; failures are ignored. */
export async function cancelScreenshotSession(sessionId: string): Promise<void> {
  if (!isDesktopShell()) return;
  try {
    const invoke = await getShellInvoke();
    await invoke?.('cancel_screenshot_session', { sessionId });
  } catch {
    // The session ends with the shell anyway.
  }
}

// ---------------------------------------------------------------------------------------------
// Clipboard images

function isPermissionMessage(message: string): boolean {
  const lower = message.toLowerCase();
  return (
    ['permission', 'denied', 'not allowed', 'security'].some((word) => lower.includes(word)) ||
    ['权限', '拒绝', '未授权'].some((word) => message.includes(word))
  );
}

function clipboardFailure(cause: unknown, requiresSecureContext: boolean): ClipboardWriteFailure {
  const message = errorMessage(cause) || 'clipboard image write is not supported';
  return { message, isPermission: isPermissionMessage(message), requiresSecureContext, cause };
}

function webClipboardCanWriteImages(): boolean {
  return (
    typeof navigator !== 'undefined' &&
    typeof navigator.clipboard?.write === 'function' &&
    typeof ClipboardItem !== 'undefined'
  );
}

/**
 * Puts a PNG (a data URL or bare Base64) on the clipboard: through the shell, else through the
 * web clipboard. Answers null on success, else the failure.
 */
export async function writeImageClipboard(image: string): Promise<ClipboardWriteFailure | null> {
  const imageBase64 = stripPngDataUrlPrefix(image);
  let failure: unknown = new Error('clipboard image write is not supported');
  if (isDesktopShell()) {
    try {
      const invoke = await getShellInvoke();
      if (!invoke) throw new ShellUnavailableError('write_image_clipboard');
      await invoke('write_image_clipboard', { imageBase64, image_base64: imageBase64 });
      return null;
    } catch (error) {
      failure = error;
    }
  }
  if (!webClipboardCanWriteImages()) return clipboardFailure(failure, false);
  if (!window.isSecureContext) return clipboardFailure(failure, true);
  try {
    const blob = base64ToBlob(imageBase64, 'image/png');
    await navigator.clipboard.write([new ClipboardItem({ 'image/png': blob })]);
    return null;
  } catch (error) {
    return clipboardFailure(error, false);
  }
}

/** The clipboard's image as a file, or null when it holds none (or outside the shell). */
export async function readImageClipboard(now: () => number = Date.now): Promise<ClipboardImage | null> {
  if (!isDesktopShell()) return null;
  const payload = await invokeRequired<ClipboardImagePayload | null>('read_image_clipboard');
  if (!payload) return null;
  const base64 = payload.imageBase64 ?? payload.image_base64 ?? '';
  if (!base64) return null;
  const mimeType = payload.mimeType ?? payload.mime_type ?? 'image/png';
  const file = new File([base64ToBlob(base64, mimeType)], `clipboard-image-${now()}.png`, {
    type: mimeType,
  });
  return { file, base64, mimeType, width: payload.width, height: payload.height };
}

// ---------------------------------------------------------------------------------------------
// Native calls

export function nativeCallJoin(input: NativeCallJoinInput): Promise<void> {
  return invokeRequired<void>('native_call_join', { input });
}

export function nativeCallLeave(): Promise<void> {
  return invokeRequired<void>('native_call_leave');
}

export function nativeCallListScreenShareSources(): Promise<NativeCallScreenShareSource[]> {
  return invokeRequired<NativeCallScreenShareSource[]>('native_call_list_screen_share_sources');
}

export function nativeCallDrainEvents(): Promise<NativeCallEvent[]> {
  return invokeRequired<NativeCallEvent[]>('native_call_drain_events');
}

export function nativeCallDrainVideoFrames(): Promise<NativeCallVideoFrame[]> {
  return invokeRequired<NativeCallVideoFrame[]>('native_call_drain_video_frames');
}

export function nativeCallListAudioDevices(): Promise<NativeCallAudioDevices> {
  return invokeRequired<NativeCallAudioDevices>('native_call_list_audio_devices');
}

export function nativeCallSetMicrophoneEnabled(enabled: boolean): Promise<void> {
  return invokeRequired<void>('native_call_set_microphone_enabled', { enabled });
}

export function nativeCallSetCameraEnabled(enabled: boolean): Promise<void> {
  return invokeRequired<void>('native_call_set_camera_enabled', { enabled });
}

export function nativeCallSetScreenShareEnabled(
  enabled: boolean,
  source?: NativeCallScreenShareSourceSelection | null,
): Promise<void> {
  return invokeRequired<void>('native_call_set_screen_share_enabled', {
    enabled,
    source: source ?? null,
  });
}

export function nativeCallSetPresentationStageFrame(
  frame: NativeCallPresentationStageFrame | null,
): Promise<void> {
  return invokeRequired<void>('native_call_set_presentation_stage_frame', { frame });
}

export function nativeCallSetCameraStageFrames(frames: NativeCallCameraStageFrame[]): Promise<void> {
  return invokeRequired<void>('native_call_set_camera_stage_frames', { frames });
}

export function nativeCallSetAudioInputDevice(deviceId: string): Promise<void> {
  return invokeRequired<void>('native_call_set_audio_input_device', { deviceId });
}

export function nativeCallSetAudioOutputDevice(deviceId: string): Promise<void> {
  return invokeRequired<void>('native_call_set_audio_output_device', { deviceId });
}
