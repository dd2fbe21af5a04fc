// The embed snippet a tenant pastes into its own site: a queueing global, the widget's
// configuration and the asynchronous widget script. Every value is written as a JSON string with
// the characters that could end the script element escaped, and only http(s) addresses are used.
import { isHttpUrl, type LoginMode, type WebchatSettings } from './webchatSettings';

export const MONITOR_RULES_PATH = '/tenant/servicenumber/webchat/v1/monitor-rules/';

const HEX_COLOUR = /^#(?:[0-9a-f]{3}|[0-9a-f]{4}|[0-9a-f]{6}|[0-9a-f]{8})$/i;

/** JSON for inline script: no "<", ">", "&" or line separators survive as themselves. */
export function scriptJson(value: unknown): string {
  return JSON.stringify(value)
    .replace(/</g, '\\u003c')
    .replace(/>/g, '\\u003e')
    .replace(/&/g, '\\u0026')
    .replace(/\u2028/g, '\\u2028')
    .replace(/\u2029/g, '\\u2029');
}

const offset = (value: number) => (Number.isFinite(value) ? Math.round(value) : 20);

export interface SnippetInput {
  settings: WebchatSettings;
  loginMode: LoginMode;
  apiBaseUrl: string;
  /** The widget script's host; the script is its "/widget.js". */
  widgetHost: string;
}

/** The snippet, or null when the page address or the widget host is not an http(s) address. */
export function embedSnippetOf({
  settings,
  loginMode,
  apiBaseUrl,
  widgetHost,
}: SnippetInput): string | null {
  const hostUrl = settings.webchatUrl.trim();
  const host = widgetHost.trim().replace(/\/+$/, '');
  if (!isHttpUrl(hostUrl) || !isHttpUrl(host)) return null;
  const button = settings.floatWindow;
  const left = button.position === 'left-bottom';
  const config: Record<string, string | number> = {
    hostUrl,
    id: settings.serviceNumberId,
    tenantCode: '',
    action: 'service',
    position: left ? 'bottom-left' : 'bottom-right',
    bottomOffset: offset(button.bottomOffset),
    [left ? 'leftOffset' : 'rightOffset']: offset(left ? button.leftOffset : button.rightOffset),
    monitorConfigUrl: `${apiBaseUrl.replace(/\/+$/, '')}${MONITOR_RULES_PATH}${encodeURIComponent(settings.serviceNumberId)}`,
    monitorRequestMethod: 'POST',
    buttonSize: button.buttonSize,
    loginMode,
    animation: button.animation,
    badgeColor: HEX_COLOUR.test(button.badgeColor.trim()) ? button.badgeColor.trim() : '#1890ff',
  };
  const icon = button.iconUrl || settings.serviceNumberHeaderImageUrl;
  if (icon && isHttpUrl(icon)) config.icon = icon.trim();
  const entries = Object.entries(config)
    .map(([key, value]) => `    ${key}: ${scriptJson(value)},`)
    .join('\n');
  return [
    '<!-- Lumo WebChat -->',
    '<script>',
    '  (function (w, d, s, id) {',
    '    w.LumoWebChat = w.LumoWebChat || function () {',
    '      (w.LumoWebChat.q = w.LumoWebChat.q || []).push(arguments);',
    '    };',
    '    w.LumoWebChatConfig = {',
    entries.replace(/^ {4}/gm, '      '),
    '    };',
    '    if (d.getElementById(id)) return;',
    '    var js = d.createElement(s);',
    '    js.id = id;',
    '    js.async = true;',
    `    js.src = ${scriptJson(`${host}/widget.js`)};`,
    '    var first = d.getElementsByTagName(s)[0];',
    '    first.parentNode.insertBefore(js, first);',
    `  })(window, document, 'script', 'LumoWebChat');`,
    '</script>',
  ].join('\n');
}
