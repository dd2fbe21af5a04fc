// The screens the features bring to the application: each view's screen, the login page and the
// pages of the call-share windows. A feature registers them when it installs; the application's
// routes read them here, so no feature imports the application.
import type { ComponentType } from 'react';
import type { AppView } from './views';

/** The windows that show one call-share page each, by label. */
export const CALL_SHARE_LABELS = ['call-share-controls', 'call-share-members'] as const;
export type CallShareLabel = (typeof CALL_SHARE_LABELS)[number];

export function isCallShareLabel(label: string): label is CallShareLabel {
  return (CALL_SHARE_LABELS as readonly string[]).includes(label);
}

export type CallShareWindowLoader = () => Promise<{ default: ComponentType }>;

/** Takes back one registration; a later registration of the same key is left alone. */
export type Unregister = () => void;

function keyedRegistry<K, V>() {
  const entries = new Map<K, V>();
  return {
    register(key: K, value: V): Unregister {
      entries.set(key, value);
      return () => {
        if (entries.get(key) === value) entries.delete(key);
      };
    },
    get: (key: K): V | undefined => entries.get(key),
  };
}

const views = keyedRegistry<AppView, ComponentType>();
const login = keyedRegistry<'login', ComponentType>();
const callShareWindows = keyedRegistry<CallShareLabel, CallShareWindowLoader>();

/** The screen drawn in a view's area of the signed-in shell. */
export function registerViewScreen(view: AppView, screen: ComponentType): Unregister {
  return views.register(view, screen);
}

export function viewScreenOf(view: AppView): ComponentType | undefined {
  return views.get(view);
}

/** The login page ("/login"), registered by the sign-in feature. */
export function registerLoginScreen(screen: ComponentType): Unregister {
  return login.register('login', screen);
}

export function loginScreenOf(): ComponentType | null {
  return login.get('login') ?? null;
}

/** The page of a call-share window, loaded when that window opens. */
export function registerCallShareWindow(
  label: CallShareLabel,
  loader: CallShareWindowLoader,
): Unregister {
  return callShareWindows.register(label, loader);
}

export function callShareWindowLoaderOf(label: CallShareLabel): CallShareWindowLoader | undefined {
  return callShareWindows.get(label);
}

let signedInPreload: (() => Promise<void>) | null = null;

/** How the application loads the signed-in screens ahead of need. */
export function setSignedInPreload(preload: (() => Promise<void>) | null): void {
  signedInPreload = preload;
}

/**
 * Loads the signed-in screens ahead, as the application does it (the login page asks once it is
 * drawn). Before the application has said how, there is nothing to load.
 */
export function preloadSignedInViews(): Promise<void> {
  return signedInPreload ? signedInPreload() : Promise.resolve();
}
