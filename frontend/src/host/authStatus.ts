// Whether a user is signed in, as the application shell, the route guard and the features see it.
// The session feature binds its store here; until one is bound nobody is signed in.
import { useSyncExternalStore } from 'react';

export interface AuthStatusSource {
  isAuthenticated(): boolean;
  subscribe(listener: () => void): () => void;
}

const signedOut: AuthStatusSource = {
  isAuthenticated: () => false,
  subscribe: () => () => undefined,
};

let source: AuthStatusSource = signedOut;
const listeners = new Set<() => void>();
let detach: (() => void) | null = null;

function notifyAll(): void {
  for (const listener of [...listeners]) listener();
}

function attach(): void {
  detach?.();
  detach = listeners.size > 0 ? source.subscribe(notifyAll) : null;
}

export function bindAuthStatus(next: AuthStatusSource | null): void {
  source = next ?? signedOut;
  attach();
  notifyAll();
}

export function isAuthenticatedNow(): boolean {
  return source.isAuthenticated();
}

export function subscribeAuthStatus(listener: () => void): () => void {
  listeners.add(listener);
  if (listeners.size === 1) attach();
  return () => {
    listeners.delete(listener);
    if (listeners.size === 0) {
      detach?.();
      detach = null;
    }
  };
}

export function useIsAuthenticated(): boolean {
  return useSyncExternalStore(subscribeAuthStatus, isAuthenticatedNow);
}
