// The server client reads the login session through this access, which the auth store
// registers when it is created; without it there is no session.
export interface SessionAccess {
  /** The session token, or null. */
  getToken(): string | null;
  isAuthenticated(): boolean;
  /** The signed-in account's id (the auth context's account, else the user), or null. */
  getAccountId(): string | null;
  /** The current tenant id of the tenant context, or null. */
  getTenantId(): string | null;
  /** The signed-in account's online id, else its id (the auth context's account only), or null. */
  getOnlineId(): string | null;
  /** The current tenant id of the login session's own tenant context, or null. */
  getSessionTenantId(): string | null;
  /** Logs the auth store out. */
  logout(): void | Promise<void>;
}

let access: SessionAccess | null = null;

export function registerSessionAccess(next: SessionAccess | null): void {
  access = next;
}

export function sessionToken(): string | null {
  const token = access?.getToken() ?? null;
  return token ? token : null;
}

export function sessionAuthenticated(): boolean {
  return access?.isAuthenticated() ?? false;
}

export function sessionAccountId(): string | null {
  const id = access?.getAccountId() ?? null;
  return id ? id : null;
}

export function sessionTenantId(): string | null {
  const id = access?.getTenantId() ?? null;
  return id ? id : null;
}

export function sessionOnlineId(): string | null {
  const id = access?.getOnlineId() ?? null;
  return id ? id : null;
}

export function sessionOwnTenantId(): string | null {
  const id = access?.getSessionTenantId() ?? null;
  return id ? id : null;
}

export async function logoutSession(): Promise<void> {
  await access?.logout();
}
