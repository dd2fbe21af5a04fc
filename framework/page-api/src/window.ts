import { invoke, pluginCommand } from './core.js';
import {
  Monitor,
  PhysicalPosition,
  PhysicalSize,
  PositionInput,
  SizeInput,
  WireMonitor,
  monitorFromWire,
  wirePosition,
  wireSize,
} from './dpi.js';
import { emitTo } from './event.js';
import { ipc } from './globals.js';

function windowCommand<T>(command: string, args: Record<string, unknown>): Promise<T> {
  return invoke<T>(pluginCommand('window', command), args);
}

/** A top-level window of the application, by label. */
export class Window {
  constructor(readonly label: string) {}

  show(): Promise<void> {
    return windowCommand('show', { label: this.label });
  }
  hide(): Promise<void> {
    return windowCommand('hide', { label: this.label });
  }
  /** Asks the window to close; the application may keep it (close requested is preventable). */
  close(): Promise<void> {
    return windowCommand('close', { label: this.label });
  }
  /** Closes the window without asking. */
  destroy(): Promise<void> {
    return windowCommand('destroy', { label: this.label });
  }
  setFocus(): Promise<void> {
    return windowCommand('set_focus', { label: this.label });
  }
  unminimize(): Promise<void> {
    return windowCommand('unminimize', { label: this.label });
  }
  setAlwaysOnTop(value: boolean): Promise<void> {
    return windowCommand('set_always_on_top', { label: this.label, value });
  }
  setSkipTaskbar(value: boolean): Promise<void> {
    return windowCommand('set_skip_taskbar', { label: this.label, value });
  }
  setSize(size: SizeInput): Promise<void> {
    return windowCommand('set_size', { label: this.label, value: wireSize(size) });
  }
  setMinSize(size: SizeInput | null): Promise<void> {
    return windowCommand('set_min_size', {
      label: this.label,
      value: size ? wireSize(size) : null,
    });
  }
  setPosition(position: PositionInput): Promise<void> {
    return windowCommand('set_position', { label: this.label, value: wirePosition(position) });
  }
  /** Starts a window move with the pointer, as a title-bar drag does. */
  startDragging(): Promise<void> {
    return windowCommand('start_dragging', { label: this.label });
  }
  async outerPosition(): Promise<PhysicalPosition> {
    const p = await windowCommand<{ x: number; y: number }>('outer_position', {
      label: this.label,
    });
    return new PhysicalPosition(p.x, p.y);
  }
  async innerPosition(): Promise<PhysicalPosition> {
    const p = await windowCommand<{ x: number; y: number }>('inner_position', {
      label: this.label,
    });
    return new PhysicalPosition(p.x, p.y);
  }
  async innerSize(): Promise<PhysicalSize> {
    const s = await windowCommand<{ width: number; height: number }>('inner_size', {
      label: this.label,
    });
    return new PhysicalSize(s.width, s.height);
  }
  async outerSize(): Promise<PhysicalSize> {
    const s = await windowCommand<{ width: number; height: number }>('outer_size', {
      label: this.label,
    });
    return new PhysicalSize(s.width, s.height);
  }
  scaleFactor(): Promise<number> {
    return windowCommand('scale_factor', { label: this.label });
  }
  isVisible(): Promise<boolean> {
    return windowCommand('is_visible', { label: this.label });
  }
  isMinimized(): Promise<boolean> {
    return windowCommand('is_minimized', { label: this.label });
  }
  isMaximized(): Promise<boolean> {
    return windowCommand('is_maximized', { label: this.label });
  }
  isFocused(): Promise<boolean> {
    return windowCommand('is_focused', { label: this.label });
  }
  async currentMonitor(): Promise<Monitor | null> {
    return monitorFromWire(
      await windowCommand<WireMonitor | null>('current_monitor', { label: this.label }),
    );
  }
  async primaryMonitor(): Promise<Monitor | null> {
    return monitorFromWire(
      await windowCommand<WireMonitor | null>('primary_monitor', { label: this.label }),
    );
  }
  async availableMonitors(): Promise<Monitor[]> {
    const list = await windowCommand<WireMonitor[]>('available_monitors', { label: this.label });
    return list.map((m) => monitorFromWire(m) as Monitor);
  }
  /** Emits an event to this window's web views only. */
  emit(event: string, payload?: unknown): Promise<void> {
    return emitTo(this.label, event, payload);
  }
}

/** The window this page runs in. Throws outside the shell. */
export function getCurrentWindow(): Window {
  return new Window(ipc().metadata.windowLabel);
}

/** The window with this label, or null when none exists. */
export async function getWindow(label: string): Promise<Window | null> {
  const labels = await getAllWindowLabels();
  return labels.includes(label) ? new Window(label) : null;
}

export async function getAllWindowLabels(): Promise<string[]> {
  return invoke<string[]>(pluginCommand('window', 'get_all_windows'));
}

export async function getAllWindows(): Promise<Window[]> {
  return (await getAllWindowLabels()).map((label) => new Window(label));
}

export async function currentMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().currentMonitor();
}
export async function primaryMonitor(): Promise<Monitor | null> {
  return getCurrentWindow().primaryMonitor();
}
export async function availableMonitors(): Promise<Monitor[]> {
  return getCurrentWindow().availableMonitors();
}
