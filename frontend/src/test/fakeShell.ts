// A stand-in for the desktop shell in unit tests: it installs the framework's injected IPC object
// on the window, answers commands from a table, records every call and delivers events to the
// listeners that pages registered through @lumo/page-api.
import { IPC_GLOBAL, PUBLIC_API_GLOBAL, SHELL_MARKER } from '@lumo/page-api';
import type { EventCallback, IpcObject } from '@lumo/page-api';
import { createFakeDatabase, type FakeDatabase } from './fakeDatabase';

export type CommandArgs = Record<string, unknown> | undefined;
export type CommandHandler = (args: CommandArgs) => unknown;

export interface RecordedCall {
  cmd: string;
  args: CommandArgs;
}

export interface FakeShellOptions {
  /** Label of the window the page runs in. */
  label?: string;
  /** Answers by command name; a handler that throws makes the command reject with that value. */
  commands?: Record<string, CommandHandler>;
  /** Back "db_*" commands with an in-memory SQLite database (sql.js). */
  database?: boolean;
}

export interface FakeShell {
  readonly calls: RecordedCall[];
  /** Calls of the application's own commands (framework event plumbing left out). */
  commandCalls(cmd?: string): RecordedCall[];
  /** Sets or replaces the answer of a command. */
  on(cmd: string, handler: CommandHandler): void;
  /** Delivers an event to every page listener registered for it. */
  emit(event: string, payload?: unknown): void;
  listenerCount(event: string): number;
  readonly database: FakeDatabase | null;
  /** What the "secret_*" commands keep, by name. */
  readonly secrets: Map<string, string>;
  uninstall(): void;
}

const EVENT_PLUMBING = new Set(['plugin:event|listen', 'plugin:event|unlisten']);

let active: FakeShell | null = null;

function unknownCommand(cmd: string): never {
  throw `command ${cmd} not found`;
}

export async function installFakeShell(options: FakeShellOptions = {}): Promise<FakeShell> {
  active?.uninstall();
  const calls: RecordedCall[] = [];
  const handlers = new Map<string, CommandHandler>(Object.entries(options.commands ?? {}));
  const listeners = new Map<number, { event: string; handler: EventCallback<unknown> }>();
  let nextId = 1;
  const database = options.database ? await createFakeDatabase() : null;
  if (database) {
    for (const [cmd, handler] of Object.entries(database.commands)) {
      if (!handlers.has(cmd)) handlers.set(cmd, handler);
    }
  }
  // The shell's secret store, in memory.
  const secrets = new Map<string, string>();
  const secretName = (args: CommandArgs) => String(args?.name ?? '');
  const secretCommands: Record<string, CommandHandler> = {
    secret_get: (args) => secrets.get(secretName(args)) ?? null,
    secret_put: (args) => {
      secrets.set(secretName(args), String(args?.value ?? ''));
      return null;
    },
    secret_delete: (args) => {
      secrets.delete(secretName(args));
      return null;
    },
  };
  for (const [cmd, handler] of Object.entries(secretCommands)) {
    if (!handlers.has(cmd)) handlers.set(cmd, handler);
  }
  handlers.set('plugin:event|listen', () => null);
  handlers.set('plugin:event|unlisten', () => null);

  const ipc: IpcObject = {
    invoke(cmd: string, args?: unknown) {
      const recordedArgs = args as CommandArgs;
      calls.push({ cmd, args: recordedArgs });
      try {
        const handler = handlers.get(cmd) ?? (() => unknownCommand(cmd));
        return Promise.resolve(handler(recordedArgs));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    addListener(event, handler) {
      const id = nextId;
      nextId += 1;
      listeners.set(id, { event, handler });
      return id;
    },
    removeListener(id) {
      listeners.delete(id);
    },
    metadata: { windowLabel: options.label ?? 'main', webviewLabel: options.label ?? 'main' },
  };
  const scope = window as unknown as Record<string, unknown>;
  scope[IPC_GLOBAL] = ipc;

  const shell: FakeShell = {
    calls,
    commandCalls: (cmd) =>
      calls.filter(
        (call) => !EVENT_PLUMBING.has(call.cmd) && (cmd === undefined || call.cmd === cmd),
      ),
    on: (cmd, handler) => {
      handlers.set(cmd, handler);
    },
    emit: (event, payload) => {
      for (const [id, listener] of [...listeners]) {
        if (listener.event === event) listener.handler({ event, id, payload });
      }
    },
    listenerCount: (event) => [...listeners.values()].filter((l) => l.event === event).length,
    database,
    secrets,
    uninstall: () => {
      delete scope[IPC_GLOBAL];
      delete scope[PUBLIC_API_GLOBAL];
      delete scope[SHELL_MARKER];
      database?.close();
      if (active === shell) active = null;
    },
  };
  active = shell;
  return shell;
}

/** Removes the fake shell installed by the current test, if any. */
export function uninstallFakeShell(): void {
  active?.uninstall();
}
