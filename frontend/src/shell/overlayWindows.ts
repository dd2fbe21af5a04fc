// Small always-on-top windows of the application's own pages (the call-share windows): listing,
// creating, showing, sizing, closing, moving them with the pointer, and events between windows.
import {
  createWebviewWindow,
  emit,
  emitTo,
  getAllWindowLabels,
  getCurrentWindow,
  LogicalSize,
  Window,
  type WebviewWindowOptions,
} from '@lumo/page-api';

export type OverlayWindowOptions = WebviewWindowOptions;

/** A monitor in logical pixels. */
export interface LogicalMonitor {
  x: number;
  y: number;
  width: number;
  height: number;
}

export function listWindowLabels(): Promise<string[]> {
  return getAllWindowLabels();
}

/** Resolves once the window exists; rejects with the framework's text when it cannot be made. */
export async function createOverlayWindow(label: string, options: OverlayWindowOptions): Promise<void> {
  await createWebviewWindow(label, options);
}

export function showWindow(label: string): Promise<void> {
  return new Window(label).show();
}

export function closeWindow(label: string): Promise<void> {
  return new Window(label).close();
}

export function setWindowLogicalSize(label: string, width: number, height: number): Promise<void> {
  return new Window(label).setSize(new LogicalSize(width, height));
}

/** Moves this page's window with the pointer, as a title-bar drag does. */
export function startDraggingCurrentWindow(): Promise<void> {
  return getCurrentWindow().startDragging();
}

/** The monitor of this page's window, else the primary one, in logical pixels; null when none. */
export async function currentLogicalMonitor(): Promise<LogicalMonitor | null> {
  const window = getCurrentWindow();
  const monitor = (await window.currentMonitor()) ?? (await window.primaryMonitor());
  if (!monitor) return null;
  const scale = monitor.scaleFactor > 0 ? monitor.scaleFactor : 1;
  return {
    x: monitor.position.x / scale,
    y: monitor.position.y / scale,
    width: monitor.size.width / scale,
    height: monitor.size.height / scale,
  };
}

export function emitToWindow(label: string, event: string, payload: unknown): Promise<void> {
  return emitTo(label, event, payload);
}

export function emitToAllWindows(event: string, payload: unknown): Promise<void> {
  return emit(event, payload);
}
