// The interface language: stored under "app-locale", applied to the texts, and kept as `locale`
// in the desktop settings.
import { getI18n } from '@/i18n';
import { APP_LOCALE_KEY, isAppLanguage, type AppLanguage } from '@/i18n/languages';
import { writeDesktopSettings } from './desktopSettings';

export function readAppLocale(): AppLanguage | null {
  try {
    const stored = localStorage.getItem(APP_LOCALE_KEY);
    return isAppLanguage(stored) ? stored : null;
  } catch {
    return null;
  }
}

/** Applies the language when it is not the current one, once its texts are loaded. */
export async function applyLanguage(locale: AppLanguage): Promise<void> {
  const i18n = getI18n();
  if (i18n.language !== locale) await i18n.changeLanguage(locale);
}

export async function chooseAppLocale(locale: AppLanguage): Promise<void> {
  try {
    localStorage.setItem(APP_LOCALE_KEY, locale);
  } catch {
    // storage unavailable: the language still applies to this page
  }
  await applyLanguage(locale);
  writeDesktopSettings({ locale });
}
