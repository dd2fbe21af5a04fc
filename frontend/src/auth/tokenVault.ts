// Where a session token rests between runs. In the desktop shell the shell's secret store keeps
// it, one entry per account; the account database and local storage keep the rest of the
// session but never the token. Outside the shell there is no such store: the token stays with
// the saved session, as the browser keeps everything else.
import { deleteShellSecret, isDesktopShell, readShellSecret, writeShellSecret } from '@/shell';

export interface TokenVault {
  read(accountId: string): Promise<string | null>;
  write(accountId: string, token: string): Promise<void>;
  remove(accountId: string): Promise<void>;
}

/** The secret's name of an account's token. */
export function sessionTokenSecretName(accountId: string): string {
  return `auth/session-token/${accountId.replace(/[^A-Za-z0-9._:/-]/g, '_').slice(0, 100)}`;
}

const shellVault: TokenVault = {
  read: (accountId) => readShellSecret(sessionTokenSecretName(accountId)),
  write: (accountId, token) => writeShellSecret(sessionTokenSecretName(accountId), token),
  remove: (accountId) => deleteShellSecret(sessionTokenSecretName(accountId)),
};

/** The vault of this page, or null outside the shell. */
export function tokenVault(): TokenVault | null {
  return isDesktopShell() ? shellVault : null;
}
