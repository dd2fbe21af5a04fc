import { invoke, pluginCommand } from './core.js';
import { EventCallback, ipc } from './globals.js';

export type UnlistenFn = () => void;

/**
 * Listens to an event that reaches this web view: one emitted to all, to this window's label or
 * to this web view's label. Resolves with the function that removes the listener.
 */
export async function listen<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  const object = ipc();
  const id = object.addListener(event, handler as EventCallback<unknown>);
  try {
    await invoke(pluginCommand('event', 'listen'), { event, eventId: id });
  } catch (error) {
    object.removeListener(id);
    throw error;
  }
  let removed = false;
  return () => {
    if (removed) return;
    removed = true;
    object.removeListener(id);
    invoke(pluginCommand('event', 'unlisten'), { event, eventId: id }).catch(() => undefined);
  };
}

/** Like listen, but the handler runs for the first delivery only. */
export async function once<T>(event: string, handler: EventCallback<T>): Promise<UnlistenFn> {
  let unlisten: UnlistenFn | undefined;
  let fired = false;
  unlisten = await listen<T>(event, (delivered) => {
    if (fired) return;
    fired = true;
    unlisten?.();
    handler(delivered);
  });
  if (fired) unlisten();
  return unlisten;
}

/** Emits an event to every window and web view of the application. */
export async function emit(event: string, payload?: unknown): Promise<void> {
  await invoke(pluginCommand('event', 'emit'), { event, payload: payload ?? null });
}

/** Emits an event to the window or web view with this label only. */
export async function emitTo(label: string, event: string, payload?: unknown): Promise<void> {
  await invoke(pluginCommand('event', 'emit_to'), {
    target: label,
    event,
    payload: payload ?? null,
  });
}
