// The interface languages and how any language tag maps onto one of them.

export const SUPPORTED_LANGUAGES = ['zh-TW', 'zh-CN', 'en'] as const;
export type AppLanguage = (typeof SUPPORTED_LANGUAGES)[number];

export const DEFAULT_LANGUAGE: AppLanguage = 'zh-TW';
export const APP_LOCALE_KEY = 'app-locale';

/** Labels of the language list in quick settings; each in its own language. */
export const LANGUAGE_LABELS: Record<AppLanguage, string> = {
  'zh-TW': '繁體中文',
  'zh-CN': '简体中文',
  en: 'English',
};

export function isAppLanguage(value: unknown): value is AppLanguage {
  return typeof value === 'string' && (SUPPORTED_LANGUAGES as readonly string[]).includes(value);
}

export function normalizeLanguage(value: string | null | undefined): AppLanguage {
  const tag = (value ?? '').trim().toLowerCase().replace(/_/g, '-');
  if (tag.startsWith('zh-tw') || tag.startsWith('zh-hant')) return 'zh-TW';
  if (tag.startsWith('zh')) return 'zh-CN';
  if (tag.startsWith('en')) return 'en';
  return DEFAULT_LANGUAGE;
}

function readStoredLocale(): string | null {
  try {
    return localStorage.getItem(APP_LOCALE_KEY);
  } catch {
    return null;
  }
}

/** The stored choice when it is one of ours, else the stored text normalised, else the browser's. */
export function resolveStartLanguage(
  stored: string | null = readStoredLocale(),
  browserLanguage: string | undefined = typeof navigator === 'undefined'
    ? undefined
    : navigator.language,
): AppLanguage {
  if (isAppLanguage(stored)) return stored;
  if (stored && stored.trim()) return normalizeLanguage(stored);
  return normalizeLanguage(browserLanguage);
}
