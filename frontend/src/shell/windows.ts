// The window commands: main window, widget window, unread count, size and taskbar state.
import {
  callCommand,
  getShellInvoke,
  hasShellWindowApi,
  invokeRequired,
  isDesktopShell,
  ShellUnavailableError,
  type CommandAnswer,
  type CommandArgsParameter,
  type ShellCommand,
} from './invoker';
import type { MainWindowContentLayoutInset, TaskbarHiddenState } from './shellTypes';

type WindowCommandOutcome<T> = { ok: true; value: T } | { ok: false; error: unknown };

async function runWindowCommand<C extends ShellCommand>(
  command: C,
  ...args: CommandArgsParameter<C>
): Promise<WindowCommandOutcome<CommandAnswer<C>>> {
  try {
    const invoke = await getShellInvoke();
    if (!invoke) return { ok: false, error: new ShellUnavailableError(command) };
    const value = await callCommand(invoke, command, ...args);
    return { ok: true, value };
  } catch (error) {
    return { ok: false, error };
  }
}

/** Calls a window command inside the shell; true when it succeeded. */
export async function invokeWindowCommand<C extends ShellCommand>(
  command: C,
  ...args: CommandArgsParameter<C>
): Promise<boolean> {
  if (!hasShellWindowApi()) return false;
  return (await runWindowCommand(command, ...args)).ok;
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
  const outcome = await runWindowCommand('focus_widget_window');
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

let firstScreenUp: () => void = () => undefined;
const firstScreen = new Promise<void>((resolve) => {
  firstScreenUp = resolve;
});

/** Resolves once this page has reported its first screen. */
export function firstScreenReported(): Promise<void> {
  return firstScreen;
}

/**
 * Tells the shell that the main window's first screen is drawn, so that the start-up work kept
 * back for it (the hidden windows' pages, the tray) runs now; outside the shell only
 * `firstScreenReported` hears of it.
 */
export function reportFirstScreenDrawn(): void {
  firstScreenUp();
  if (!isDesktopShell()) return;
  invokeRequired('report_first_screen_drawn').catch((error: unknown) =>
    console.warn('[Window] report_first_screen_drawn failed', error),
  );
}

/** `reportFirstScreenDrawn` once the frame showing what was just rendered has been drawn. */
export function reportFirstScreenOnceDrawn(): void {
  requestAnimationFrame(() => setTimeout(reportFirstScreenDrawn, 0));
}

export function getMainWindowContentLayoutInset(): Promise<MainWindowContentLayoutInset> {
  return invokeRequired('get_main_window_content_layout_inset');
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
    const answer = await invokeRequired('get_main_window_taskbar_hidden_state');
    return parseTaskbarHiddenState(answer) ?? { hidden: false };
  } catch {
    return { hidden: false };
  }
}
