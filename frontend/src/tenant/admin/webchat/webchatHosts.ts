// Build settings of the web chat: the host serving the widget script and the default address of
// the hosted web chat page. A build without them uses the dev platform on loopback.
import { buildSettings, DEV_PLATFORM_ORIGIN, type BuildSettings } from '@/api/environment';

const setting = (build: BuildSettings, key: string): string => {
  const value = build[key];
  return typeof value === 'string' ? value.trim().replace(/\/+$/, '') : '';
};

export const webchatWidgetHost = (build: BuildSettings = buildSettings): string =>
  setting(build, 'VITE_LUMO_WEBCHAT_WIDGET_HOST') || DEV_PLATFORM_ORIGIN;

export const defaultWebchatPageUrl = (build: BuildSettings = buildSettings): string =>
  setting(build, 'VITE_LUMO_WEBCHAT_PAGE_URL') || `${DEV_PLATFORM_ORIGIN}/webchat/index.html`;
