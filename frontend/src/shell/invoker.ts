// How a page finds the desktop shell: presence, the command invoker and the window label. Outside
// the shell no command is attempted.
import { IPC_GLOBAL, PUBLIC_API_GLOBAL, SHELL_MARKER } from '@lumo/page-api';
import type { ShellCommandMap } from '@/generated/commandMap';

/** Calls one shell command with its camelCase argument object. */
export type ShellInvoke = <T = unknown>(cmd: string, args?: Record<string, unknown>) => Promise<T>;

/** An application command: the map is generated from the native command table at build time. */
export type ShellCommand = keyof ShellCommandMap;
export type CommandArgs<C extends ShellCommand> = ShellCommandMap[C]['args'];
export type CommandAnswer<C extends ShellCommand> = ShellCommandMap[C]['answer'];
/** A command's argument object, which may be left out when the command requires no argument. */
export type CommandArgsParameter<C extends ShellCommand> =
  Record<string, never> extends CommandArgs<C> ? [args?: CommandArgs<C>] : [args: CommandArgs<C>];

/** Calls an application command through `invoke` with the arguments and answer its entry states. */
export function callCommand<C extends ShellCommand>(
  invoke: ShellInvoke,
  command: C,
  ...[args]: CommandArgsParameter<C>
): Promise<CommandAnswer<C>> {
  return args === undefined
    ? invoke<CommandAnswer<C>>(command)
    : invoke<CommandAnswer<C>>(command, args as Record<string, unknown>);
}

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

async function requiredInvoker(command: string): Promise<ShellInvoke> {
  if (!isDesktopShell()) throw new ShellUnavailableError(command);
  const invoke = await getShellInvoke();
  if (!invoke) throw new ShellUnavailableError(command);
  return invoke;
}

/** Invokes inside the shell; rejects with `ShellUnavailableError` outside it or without invoker. */
export async function invokeRequired<C extends ShellCommand>(
  command: C,
  ...args: CommandArgsParameter<C>
): Promise<CommandAnswer<C>> {
  return callCommand(await requiredInvoker(command), command, ...args);
}

/** `invokeRequired` for a framework plugin's command ("plugin:<plugin>|<command>"). */
export async function invokePluginRequired<T>(
  command: `plugin:${string}`,
  args?: Record<string, unknown>,
): Promise<T> {
  const invoke = await requiredInvoker(command);
  return args === undefined ? invoke<T>(command) : invoke<T>(command, args);
}
