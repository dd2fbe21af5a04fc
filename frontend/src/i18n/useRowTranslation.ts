// A namespace's translate function for components mounted by the hundred, such as the rows of a
// long list that mount and unmount as it scrolls. `useTranslation` sets up, per component, its
// own options, language subscription, fixed function and a copy of the i18n instance; here every
// component shares one language listener and one fixed function per language and namespace.
// That function keeps the texts it has answered: i18next copies its whole option set on every
// call, and a list that renders dozens of rows a frame would otherwise allocate megabytes a second
// for the same few texts. Only calls without options or with a few plain values are kept, at
// most MAX_KEPT texts per language and namespace, and resources added or removed clear them.
import type { TFunction, i18n as I18n } from 'i18next';
import { useContext, useSyncExternalStore } from 'react';
import { I18nContext } from 'react-i18next';
import { getI18n } from './index';

interface Shared {
  subscribe(listener: () => void): () => void;
  language(): string;
  fixed: Map<string, TFunction>;
}

const sharedByInstance = new WeakMap<I18n, Shared>();

/** How many texts one fixed function keeps before it starts afresh. */
export const MAX_KEPT = 1000;
/** Beyond this many option values a call is not kept. */
const MAX_KEPT_OPTIONS = 3;

/** The key of a call's text, or null when the call is not to be kept. */
function keptKeyOf(key: unknown, options: unknown): string | null {
  if (typeof key !== 'string') return null;
  if (options === undefined) return key;
  if (typeof options !== 'object' || options === null || Array.isArray(options)) return null;
  const entries = Object.entries(options);
  if (entries.length > MAX_KEPT_OPTIONS) return null;
  let kept = key;
  for (const [name, value] of entries) {
    const kind = typeof value;
    if (kind !== 'string' && kind !== 'number' && kind !== 'boolean') return null;
    kept += `\u0000${name}\u0001${kind}\u0001${String(value)}`;
  }
  return kept;
}

/** `fixed`, keeping the texts of the calls `keptKeyOf` accepts. */
function keeping(fixed: TFunction): TFunction {
  const texts = new Map<string, unknown>();
  const kept = (key: unknown, options?: unknown, ...rest: unknown[]) => {
    const call = fixed as unknown as (...args: unknown[]) => unknown;
    const keptKey = rest.length === 0 ? keptKeyOf(key, options) : null;
    if (keptKey === null) return call(key, options, ...rest);
    if (texts.has(keptKey)) return texts.get(keptKey);
    const text = options === undefined ? call(key) : call(key, options);
    if (texts.size >= MAX_KEPT) texts.clear();
    texts.set(keptKey, text);
    return text;
  };
  return Object.assign(kept, fixed) as unknown as TFunction;
}

function sharedOf(instance: I18n): Shared {
  let shared = sharedByInstance.get(instance);
  if (shared) return shared;
  const listeners = new Set<() => void>();
  instance.on('languageChanged', () => {
    for (const listener of [...listeners]) listener();
  });
  // new texts: the functions that keep the old ones go
  const forget = () => shared?.fixed.clear();
  instance.store?.on('added', forget);
  instance.store?.on('removed', forget);
  shared = {
    subscribe: (listener) => {
      listeners.add(listener);
      return () => listeners.delete(listener);
    },
    language: () => instance.language,
    fixed: new Map(),
  };
  sharedByInstance.set(instance, shared);
  return shared;
}

/** `t` of the namespace in the current language; a language change renders the caller again. */
export function useRowTranslation(ns: string): { t: TFunction } {
  const instance = useContext(I18nContext)?.i18n ?? getI18n();
  const shared = sharedOf(instance);
  const language = useSyncExternalStore(shared.subscribe, shared.language);
  const key = `${language}\n${ns}`;
  let t = shared.fixed.get(key);
  if (!t) {
    t = keeping(instance.getFixedT(language, ns));
    shared.fixed.set(key, t);
  }
  return { t };
}
