// The objects the framework injects into every frame of its web views, before the page's own
// scripts run. Their names are fixed here and in the native init script
// (framework/src/ipc/ipc_script.cpp); change both together.

/** Truthy marker: the page runs inside the desktop shell. */
export const SHELL_MARKER = '__LUMO_SHELL__';
/** Public API object: invoke plus event helpers, for scripts that do not bundle this package. */
export const PUBLIC_API_GLOBAL = '__LUMO__';
/** Internal IPC object used by this package. */
export const IPC_GLOBAL = '__LUMO_IPC__';

/** An event as handlers receive it. */
export interface ShellEvent<T> {
  /** Event name. */
  event: string;
  /** Listener id this delivery belongs to. */
  id: number;
  payload: T;
}

export type EventCallback<T> = (event: ShellEvent<T>) => void;

/** What the framework's internal IPC object offers. */
export interface IpcObject {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  /** Registers a page-side handler and returns its id (the native side is told separately). */
  addListener(event: string, handler: EventCallback<unknown>): number;
  removeListener(id: number): void;
  readonly metadata: {
    readonly windowLabel: string;
    readonly webviewLabel: string;
  };
}

export interface PublicApiObject {
  invoke(cmd: string, args?: unknown): Promise<unknown>;
  listen(event: string, handler: EventCallback<unknown>): Promise<() => void>;
  emit(event: string, payload?: unknown): Promise<void>;
  emitTo(label: string, event: string, payload?: unknown): Promise<void>;
}

type ShellGlobals = {
  [SHELL_MARKER]?: unknown;
  [PUBLIC_API_GLOBAL]?: PublicApiObject;
  [IPC_GLOBAL]?: IpcObject;
};

function globals(): ShellGlobals | undefined {
  if (typeof window === 'undefined') return undefined;
  return window as unknown as ShellGlobals;
}

/** True inside the desktop shell: the marker or one of the two injected objects is present. */
export function isShell(): boolean {
  const g = globals();
  if (!g) return false;
  return (
    Boolean(g[SHELL_MARKER]) || g[PUBLIC_API_GLOBAL] !== undefined || g[IPC_GLOBAL] !== undefined
  );
}

/** The internal IPC object; throws outside the shell. */
export function ipc(): IpcObject {
  const object = globals()?.[IPC_GLOBAL];
  if (!object) throw new Error('not running inside the desktop shell');
  return object;
}
