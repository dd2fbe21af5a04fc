import { ipc } from './globals.js';

/** Command arguments: a JSON object, or raw bytes for commands that read a bytes payload. */
export type InvokeArgs = Record<string, unknown> | Uint8Array | ArrayBuffer | number[];

/**
 * Calls a shell command. The promise resolves with the command's JSON result and rejects with
 * the command's error (a text, or a JSON record for commands that answer with one).
 */
export async function invoke<T>(cmd: string, args?: InvokeArgs): Promise<T> {
  return (await ipc().invoke(cmd, args)) as T;
}

/** Name of a framework plugin command. */
export function pluginCommand(plugin: string, command: string): string {
  return `plugin:${plugin}|${command}`;
}
