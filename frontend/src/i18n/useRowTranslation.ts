// A namespace's translate function for components mounted by the hundred, such as the rows of a
// long list that mount and unmount as it scrolls. `useTranslation` sets up, per component, its
// own options, language subscription, fixed function and a copy of the i18n instance; here every
// component shares one language listener and one fixed function per language and namespace.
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

function sharedOf(instance: I18n): Shared {
  let shared = sharedByInstance.get(instance);
  if (shared) return shared;
  const listeners = new Set<() => void>();
  instance.on('languageChanged', () => {
    for (const listener of [...listeners]) listener();
  });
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
    t = instance.getFixedT(language, ns);
    shared.fixed.set(key, t);
  }
  return { t };
}
