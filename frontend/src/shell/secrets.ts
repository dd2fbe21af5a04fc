// The shell's secret store: values kept by the desktop's Secret Service, else sealed under a key
// of this installation. Only the desktop shell has one.
import { invokeRequired } from './invoker';

/** The value stored under `name`, or null. */
export async function readShellSecret(name: string): Promise<string | null> {
  const value = await invokeRequired('secret_get', { name });
  return typeof value === 'string' ? value : null;
}

export async function writeShellSecret(name: string, value: string): Promise<void> {
  await invokeRequired('secret_put', { name, value });
}

export async function deleteShellSecret(name: string): Promise<void> {
  await invokeRequired('secret_delete', { name });
}
