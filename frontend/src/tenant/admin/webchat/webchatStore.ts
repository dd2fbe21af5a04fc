// The web chat tab's data: the settings and preset themes of each service number, loaded
// together and kept for the page; saves send the four texts (with a new icon as a file) and read
// the settings again.
import { createLogger } from '@/lib/logger';
import type { ThemeSummary } from '@/api/rest/themes';
import { tenantAdminApi } from '../tenantNamespace';
import {
  parseJsonText,
  themeOf,
  webchatJsonTexts,
  webchatSettingsOf,
  type ThemeConfig,
  type WebchatSettings,
} from './webchatSettings';
import { registerSessionPart } from '@/session/accountSession';

const log = createLogger('WebchatSettings');

export const WEBCHAT_TEXTS = {
  missingServiceNumber: '缺少服務號 ID',
  loadFailed: '載入 WebChat 設定失敗',
  saveFailed: '儲存 WebChat 設定失敗',
} as const;

export interface ThemeChoice {
  id: string;
  name: string;
}

export interface WebchatData {
  settings: WebchatSettings;
  themes: ThemeChoice[];
}

const cache = new Map<string, WebchatData>();

export const cachedWebchat = (serviceNumberId: string) => cache.get(serviceNumberId);

function forgetWebchatSettings(): void {
  cache.clear();
}

registerSessionPart({ name: 'webchat settings', ends: ['sign-out'], drop: forgetWebchatSettings });

export const resetWebchatCacheForTests = forgetWebchatSettings;

/** The preset themes, with the settings' own source theme first when the list lacks it. */
export function themeChoicesOf(
  themes: readonly ThemeSummary[],
  settings: WebchatSettings,
): ThemeChoice[] {
  const choices = themes.map((theme) => ({ id: String(theme.id), name: String(theme.name) }));
  const source = settings.sourceThemeId;
  if (source && !choices.some((theme) => theme.id === source))
    choices.unshift({ id: source, name: settings.sourceThemeName || source });
  return choices;
}

async function readSettings(serviceNumberId: string): Promise<WebchatSettings> {
  try {
    return webchatSettingsOf(
      await tenantAdminApi().getServiceNumberWebchat(serviceNumberId),
      serviceNumberId,
    );
  } catch (error) {
    log.warn('web chat settings failed to load', error);
    throw new Error(WEBCHAT_TEXTS.loadFailed);
  }
}

export async function loadWebchat(serviceNumberId: string): Promise<WebchatData> {
  if (!serviceNumberId) throw new Error(WEBCHAT_TEXTS.missingServiceNumber);
  const [settings, themes] = await Promise.all([
    readSettings(serviceNumberId),
    tenantAdminApi()
      .listServiceNumberWebchatThemes()
      .catch((error: unknown) => {
        log.warn('theme list failed, offering none', error);
        return [] as ThemeSummary[];
      }),
  ]);
  const data = { settings, themes: themeChoicesOf(themes, settings) };
  cache.set(serviceNumberId, data);
  return data;
}

/** A preset theme's colours; an unknown theme answers null (its id then names it). */
export async function presetThemeConfig(themeId: string): Promise<ThemeConfig | null> {
  const theme = await tenantAdminApi().getServiceNumberWebchatTheme(themeId);
  if (!theme) return null;
  const raw = theme.configJson ?? theme.config ?? theme.themeJson;
  return themeOf(typeof raw === 'string' ? parseJsonText(raw) : raw);
}

/** Saves everything; the settings are read again and the cache follows. */
export async function saveWebchat(
  settings: WebchatSettings,
  icon: File | null,
): Promise<WebchatData> {
  const texts = webchatJsonTexts(settings, icon !== null);
  try {
    await tenantAdminApi().saveServiceNumberWebchat(
      {
        serviceNumberId: settings.serviceNumberId,
        ...texts,
        ...(settings.sourceThemeId ? { sourceThemeId: settings.sourceThemeId } : {}),
      },
      icon ?? undefined,
    );
  } catch (error) {
    const message = error instanceof Error && error.message ? error.message : '';
    throw new Error(message || WEBCHAT_TEXTS.saveFailed);
  }
  const fresh = await readSettings(settings.serviceNumberId).catch(() => settings);
  const data = {
    settings: fresh,
    themes: cache.get(settings.serviceNumberId)?.themes ?? themeChoicesOf([], fresh),
  };
  cache.set(settings.serviceNumberId, data);
  return data;
}

/** Rules are saved at once, without reading the settings again. */
export async function saveWebchatRules(settings: WebchatSettings): Promise<void> {
  await tenantAdminApi().saveServiceNumberWebchat({
    serviceNumberId: settings.serviceNumberId,
    ...webchatJsonTexts(settings, false),
    ...(settings.sourceThemeId ? { sourceThemeId: settings.sourceThemeId } : {}),
  });
  const cached = cache.get(settings.serviceNumberId);
  if (cached) cache.set(settings.serviceNumberId, { ...cached, settings });
}
