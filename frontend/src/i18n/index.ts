// i18next set up synchronously on first use: three languages, "zh-TW" the default and fallback,
// "common" the default and fallback namespace.
import i18next, { type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import { DEFAULT_LANGUAGE, SUPPORTED_LANGUAGES, resolveStartLanguage } from './languages';
import { NAMESPACES, resources } from './resources';

let instance: i18n | null = null;

export function getI18n(): i18n {
  if (instance) return instance;
  const created = i18next.createInstance();
  created.use(initReactI18next);
  void created.init({
    resources,
    lng: resolveStartLanguage(),
    fallbackLng: DEFAULT_LANGUAGE,
    supportedLngs: [...SUPPORTED_LANGUAGES],
    ns: [...NAMESPACES],
    defaultNS: 'common',
    fallbackNS: 'common',
    nsSeparator: ':',
    keySeparator: '.',
    interpolation: { escapeValue: false },
    returnNull: false,
    initAsync: false,
  });
  instance = created;
  return created;
}

/** Translates outside React (toasts, logs of user-facing texts). */
export function translate(key: string, options?: Record<string, unknown>): string {
  return getI18n().t(key, options ?? {});
}

export { normalizeLanguage, resolveStartLanguage } from './languages';
