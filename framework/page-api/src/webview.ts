import { invoke, pluginCommand } from './core.js';
import { PositionInput, SizeInput, wirePosition, wireSize } from './dpi.js';
import { ipc } from './globals.js';
import { Window } from './window.js';

function webviewCommand<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return invoke<T>(pluginCommand('webview', command), args);
}

/** Options of a new top-level web-view window. Sizes and positions are logical pixels. */
export interface WebviewWindowOptions {
  /** An application page ("index.html", "/?window=x") or an absolute URL. */
  url?: string;
  title?: string;
  width?: number;
  height?: number;
  minWidth?: number;
  minHeight?: number;
  x?: number;
  y?: number;
  center?: boolean;
  resizable?: boolean;
  decorations?: boolean;
  transparent?: boolean;
  alwaysOnTop?: boolean;
  skipTaskbar?: boolean;
  visible?: boolean;
  focus?: boolean;
  devtools?: boolean;
}

/** Options of a child web view inside a window. Position and size are logical pixels. */
export interface ChildWebviewOptions {
  url: string;
  x: number;
  y: number;
  width: number;
  height: number;
  focus?: boolean;
  transparent?: boolean;
  devtools?: boolean;
  zoomHotkeysEnabled?: boolean;
}

/** A web-view window: a window whose main web view has the same label. */
export class WebviewWindow extends Window {}

/**
 * Creates a top-level window with a web view. Resolves once the window exists; rejects with the
 * framework's text when it cannot be created (for example, the label is taken).
 */
export async function createWebviewWindow(
  label: string,
  options: WebviewWindowOptions = {},
): Promise<WebviewWindow> {
  await webviewCommand('create_webview_window', { options: { ...options, label } });
  return new WebviewWindow(label);
}

/** A web view by label: a window's main web view or a child web view. */
export class Webview {
  constructor(
    readonly label: string,
    readonly windowLabel: string,
  ) {}

  setPosition(position: PositionInput): Promise<void> {
    return webviewCommand('set_webview_position', {
      label: this.label,
      value: wirePosition(position),
    });
  }
  setSize(size: SizeInput): Promise<void> {
    return webviewCommand('set_webview_size', { label: this.label, value: wireSize(size) });
  }
  show(): Promise<void> {
    return webviewCommand('webview_show', { label: this.label });
  }
  hide(): Promise<void> {
    return webviewCommand('webview_hide', { label: this.label });
  }
  close(): Promise<void> {
    return webviewCommand('webview_close', { label: this.label });
  }
  setFocus(): Promise<void> {
    return webviewCommand('set_webview_focus', { label: this.label });
  }
  /** With auto-resize on, a child web view keeps its share of the window when the window resizes. */
  setAutoResize(autoResize: boolean): Promise<void> {
    return webviewCommand('set_webview_auto_resize', { label: this.label, value: autoResize });
  }
  /** Opens or closes the developer tools of this web view. */
  toggleDevtools(): Promise<void> {
    return webviewCommand('internal_toggle_devtools', { label: this.label });
  }
}

/** Creates a child web view inside a window. Resolves once it exists. */
export async function createChildWebview(
  windowLabel: string,
  label: string,
  options: ChildWebviewOptions,
): Promise<Webview> {
  await webviewCommand('create_webview', { windowLabel, options: { ...options, label } });
  return new Webview(label, windowLabel);
}

export interface WebviewInfo {
  label: string;
  windowLabel: string;
  url: string;
}

/** Every web view of the application (main web views of windows and child web views). */
export async function getAllWebviews(): Promise<Webview[]> {
  const list = await webviewCommand<WebviewInfo[]>('get_all_webviews', {});
  return list.map((info) => new Webview(info.label, info.windowLabel));
}

/** The web view with this label, or null. */
export async function getWebview(label: string): Promise<Webview | null> {
  return (await getAllWebviews()).find((view) => view.label === label) ?? null;
}

/** The web view this page runs in. Throws outside the shell. */
export function getCurrentWebview(): Webview {
  const { webviewLabel, windowLabel } = ipc().metadata;
  return new Webview(webviewLabel, windowLabel);
}
