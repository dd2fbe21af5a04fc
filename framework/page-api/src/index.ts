export { isShell, SHELL_MARKER, PUBLIC_API_GLOBAL, IPC_GLOBAL } from './globals.js';
export type { ShellEvent, EventCallback, IpcObject, PublicApiObject } from './globals.js';
export { invoke, pluginCommand } from './core.js';
export type { InvokeArgs } from './core.js';
export { listen, once, emit, emitTo } from './event.js';
export type { UnlistenFn } from './event.js';
export { LogicalSize, PhysicalSize, LogicalPosition, PhysicalPosition } from './dpi.js';
export type { Monitor, SizeInput, PositionInput } from './dpi.js';
export {
  Window,
  getCurrentWindow,
  getWindow,
  getAllWindows,
  getAllWindowLabels,
  currentMonitor,
  primaryMonitor,
  availableMonitors,
} from './window.js';
export {
  WebviewWindow,
  Webview,
  createWebviewWindow,
  createChildWebview,
  getAllWebviews,
  getWebview,
  getCurrentWebview,
} from './webview.js';
export type { WebviewWindowOptions, ChildWebviewOptions, WebviewInfo } from './webview.js';
export { openDialog, getCurrentDeepLinks, getAppName, getAppVersion } from './plugins.js';
export type { OpenDialogOptions, DialogFilter } from './plugins.js';
