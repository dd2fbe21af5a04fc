// i18next set up on first use: three languages, "zh-TW" the default and fallback, "common" the
// default and fallback namespace. The default language's texts are bundled; another language's
// load through the instance's backend when a page starts in it (`prepareI18n`) or switches to it
// (`changeLanguage` waits for them).
import i18next, { type BackendModule, type i18n } from 'i18next';
import { initReactI18next } from 'react-i18next';
import {
  DEFAULT_LANGUAGE,
  SUPPORTED_LANGUAGES,
  isAppLanguage,
  resolveStartLanguage,
} from './languages';
import { NAMESPACES, defaultResources, loadTexts } from './resources';

const onDemandTexts: BackendModule = {
  type: 'backend',
  init: () => undefined,
  read: (language, ns, callback) => {
    if (!isAppLanguage(language)) {
      callback(null, {});
      return;
    }
    loadTexts(language, ns).then(
      (texts) => callback(null, texts),
      (error: unknown) => callback(error instanceof Error ? error : String(error), null),
    );
  },
};

let instance: i18n | null = null;
let loaded: Promise<unknown> = Promise.resolve();

export function getI18n(): i18n {
  if (instance) return instance;
  const created = i18next.createInstance();
  created.use(onDemandTexts).use(initReactI18next);
  loaded = created.init({
    resources: { [DEFAULT_LANGUAGE]: defaultResources },
    partialBundledLanguages: true,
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
  // the page's language is the interface language: what the engine picks fonts and
  // hyphenation by, and what assistive tools read the page as
  const markDocument = (language: string) => {
    if (typeof document !== 'undefined' && language) document.documentElement.lang = language;
  };
  markDocument(created.language);
  created.on('languageChanged', markDocument);
  instance = created;
  return created;
}

/**
 * The instance once the start language's texts are in: a page awaits it before its first render,
 * so that a start in a language other than the default draws its own texts from the first frame.
 * A language whose texts fail to load shows the default language's.
 */
export async function prepareI18n(): Promise<i18n> {
  const created = getI18n();
  await loaded.catch(() => undefined);
  return created;
}

/** Translates outside React (toasts, logs of user-facing texts). */
export function translate(key: string, options?: Record<string, unknown>): string {
  return getI18n().t(key, options ?? {});
}

export { normalizeLanguage, resolveStartLanguage } from './languages';
