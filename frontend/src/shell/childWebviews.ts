// Child web views of a window: web views placed inside it at a logical position and size.
import { invokePluginRequired } from './invoker';

export interface ChildWebviewOptions {
  label: string;
  url: string;
  x: number;
  y: number;
  width: number;
  height: number;
  focus?: boolean;
  zoomHotkeysEnabled?: boolean;
  devtools?: boolean;
}

/** Creates a child web view inside a window; resolves once it exists. */
export function createChildWebview(windowLabel: string, options: ChildWebviewOptions): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|create_webview', { windowLabel, options });
}

export function setWebviewPosition(label: string, x: number, y: number): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|set_webview_position', {
    label,
    value: { type: 'Logical', x, y },
  });
}

export function setWebviewSize(label: string, width: number, height: number): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|set_webview_size', {
    label,
    value: { type: 'Logical', width, height },
  });
}

export function setWebviewAutoResize(label: string, value: boolean): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|set_webview_auto_resize', { label, value });
}

export function showWebview(label: string): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|webview_show', { label });
}

export function hideWebview(label: string): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|webview_hide', { label });
}

export function closeWebview(label: string): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|webview_close', { label });
}

/** Toggles the developer tools of one web view (development builds of the shell only). */
export function toggleDevtoolsOf(label: string): Promise<void> {
  return invokePluginRequired<void>('plugin:webview|internal_toggle_devtools', { label });
}
