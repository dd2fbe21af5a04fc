// The web chat widget's settings: read from the four stored JSON texts over their defaults, and
// written back as those texts. Settings whose features were never changed save an empty feature
// text, so the widget keeps following the platform's defaults.
export interface ThemeConfig {
  primaryColor: string;
  backgroundColor: string;
  headerBg: string;
  headerTextColor: string;
  footerBg: string;
  customerBubbleBg: string;
  customerBubbleText: string;
  agentBubbleBg: string;
  agentBubbleText: string;
  bubbleRadius: string;
  windowRadius: string;
  boxShadowMedium: string;
  fontSizeBase: string;
}

export type ButtonPosition = 'right-bottom' | 'left-bottom';
export type ButtonSize = 'small' | 'medium' | 'large';
export type ButtonAnimation = 'none' | 'pulse' | 'bounce' | 'shake';

export interface FloatWindow {
  position: ButtonPosition;
  buttonSize: ButtonSize;
  badgeColor: string;
  animation: ButtonAnimation;
  bottomOffset: number;
  rightOffset: number;
  leftOffset: number;
  iconUrl: string;
}

export type RuleAnimation = 'none' | 'pulse' | 'bounce';

export interface MonitorRule {
  name: string;
  enabled: boolean;
  pageMatchEnabled: boolean;
  pageMatchType: 'url' | 'title' | '';
  pageMatchKeyword: string;
  dwellEnabled: boolean;
  dwellSeconds: number;
  scrollEnabled: boolean;
  scrollPercent: number;
  content: string;
  buttonAnim: RuleAnimation | '';
  priority: number;
}

export interface FeatureConfig {
  hideInputWhenAiServing: boolean;
  autoSendNextDayGreeting: boolean;
  showVoiceButton: boolean;
  showMoreMenu: boolean;
  showAttachmentButton: boolean;
  showCloseButton: boolean;
  nextDayGreetingContent: string;
  serviceTermsConfig: {
    enabled: boolean;
    title: string;
    version: string;
    content: string;
    agreeButtonText: string;
    cancelButtonText: string;
  };
  aboutConfig: { title: string; versionDescription: string };
  postMessageConfig: { enabled: boolean };
}

export interface WebchatSettings {
  serviceNumberId: string;
  serviceNumberHeaderImageUrl: string;
  sourceThemeId: string;
  sourceThemeName: string;
  webchatUrl: string;
  theme: ThemeConfig;
  floatWindow: FloatWindow;
  rules: MonitorRule[];
  features: FeatureConfig;
  /** Whether the stored feature text differed from the defaults (or was set at all). */
  featuresCustomised: boolean;
}

export const DEFAULT_THEME: ThemeConfig = {
  primaryColor: '#1890ff',
  backgroundColor: '#f5f7fa',
  headerBg: '#1890ff',
  headerTextColor: '#ffffff',
  footerBg: '#f0f5ff',
  customerBubbleBg: '#ffffff',
  customerBubbleText: '#1f2329',
  agentBubbleBg: '#1890ff',
  agentBubbleText: '#ffffff',
  bubbleRadius: '12',
  windowRadius: '16',
  boxShadowMedium: '0 4px 12px rgba(0,0,0,0.12)',
  fontSizeBase: '13px',
};

export const DEFAULT_FEATURES: FeatureConfig = {
  hideInputWhenAiServing: false,
  autoSendNextDayGreeting: true,
  showVoiceButton: true,
  showMoreMenu: true,
  showAttachmentButton: true,
  showCloseButton: true,
  nextDayGreetingContent: '您好。',
  serviceTermsConfig: {
    enabled: false,
    title: '服務條款確認',
    version: 'v1',
    content: '請先閱讀服務條款。',
    agreeButtonText: '同意',
    cancelButtonText: '',
  },
  aboutConfig: {
    title: '關於 WebChat',
    versionDescription:
      '目前為 Lumo 生態的 WebChat 渠道，協助訪客快速進線並與服務團隊展開即時對話。',
  },
  postMessageConfig: { enabled: false },
};

export const FEATURE_SWITCHES = [
  'hideInputWhenAiServing',
  'autoSendNextDayGreeting',
  'showVoiceButton',
  'showMoreMenu',
  'showAttachmentButton',
  'showCloseButton',
] as const;

export const BUTTON_DIAMETERS: Record<ButtonSize, number> = { small: 50, medium: 60, large: 70 };

export const SHADOW_PRESETS = {
  none: 'none',
  light: '0 4px 12px rgba(0,0,0,0.06)',
  standard: '0 8px 24px rgba(0,0,0,0.06)',
  deep: '0 12px 32px rgba(0,0,0,0.12)',
} as const;
export type ShadowPreset = keyof typeof SHADOW_PRESETS | 'custom';

export function shadowPresetOf(shadow: string): ShadowPreset {
  const found = (Object.keys(SHADOW_PRESETS) as Array<keyof typeof SHADOW_PRESETS>).find(
    (preset) => SHADOW_PRESETS[preset] === shadow,
  );
  return found ?? 'custom';
}

type Json = Record<string, unknown>;

const objectOf = (value: unknown): Json =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};

/** A stored JSON text; blank or unreadable text counts as absent. */
export function parseJsonText(text: unknown): unknown {
  if (typeof text !== 'string' || !text.trim()) return undefined;
  try {
    return JSON.parse(text) as unknown;
  } catch {
    return undefined;
  }
}

const textOr = (value: unknown, fallback: string): string =>
  typeof value === 'string' ? value : typeof value === 'number' ? String(value) : fallback;
const boolOr = (value: unknown, fallback: boolean): boolean =>
  typeof value === 'boolean' ? value : fallback;
function numberOr(value: unknown, fallback: number): number {
  const number = typeof value === 'string' && value.trim() ? Number(value) : value;
  return typeof number === 'number' && Number.isFinite(number) ? number : fallback;
}
const oneOf = <T extends string>(value: unknown, options: readonly T[], fallback: T): T =>
  typeof value === 'string' && (options as readonly string[]).includes(value)
    ? (value as T)
    : fallback;

export const isHttpUrl = (value: string): boolean => {
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
};

export function themeOf(raw: unknown): ThemeConfig {
  const record = objectOf(raw);
  const theme = { ...DEFAULT_THEME };
  for (const key of Object.keys(DEFAULT_THEME) as Array<keyof ThemeConfig>) {
    theme[key] = textOr(record[key], DEFAULT_THEME[key]);
  }
  theme.boxShadowMedium = textOr(objectOf(record.boxShadow).medium, DEFAULT_THEME.boxShadowMedium);
  theme.fontSizeBase = textOr(objectOf(record.fontSize).base, DEFAULT_THEME.fontSizeBase);
  return theme;
}

export function floatWindowOf(raw: unknown): FloatWindow {
  const record = objectOf(raw);
  const headerImageUrl = textOr(objectOf(record.headerImage).url, '');
  return {
    position: oneOf(record.position, ['right-bottom', 'left-bottom'] as const, 'right-bottom'),
    buttonSize: oneOf(
      record.buttonSize ?? record.size,
      ['small', 'medium', 'large'] as const,
      'medium',
    ),
    badgeColor: textOr(record.badgeColor ?? record.themeColor, '#1890ff'),
    animation: oneOf(record.animation, ['none', 'pulse', 'bounce', 'shake'] as const, 'none'),
    bottomOffset: numberOr(record.bottomOffset, 20),
    rightOffset: numberOr(record.rightOffset, 20),
    leftOffset: numberOr(record.leftOffset, 20),
    iconUrl: headerImageUrl || textOr(record.avatarUrl, ''),
  };
}

export function ruleOf(raw: unknown): MonitorRule {
  const record = objectOf(raw);
  return {
    name: textOr(record.name, ''),
    enabled: boolOr(record.enabled, true),
    pageMatchEnabled: boolOr(record.pageMatchEnabled, true),
    pageMatchType: oneOf(record.pageMatchType, ['url', 'title', ''] as const, ''),
    pageMatchKeyword: textOr(record.pageMatchKeyword, ''),
    dwellEnabled: boolOr(record.dwellEnabled, true),
    dwellSeconds: numberOr(record.dwellSeconds, 30),
    scrollEnabled: boolOr(record.scrollEnabled, false),
    scrollPercent: numberOr(record.scrollPercent, 50),
    content: textOr(record.content, ''),
    buttonAnim: oneOf(record.buttonAnim, ['none', 'pulse', 'bounce', ''] as const, 'pulse'),
    priority: numberOr(record.priority, 0),
  };
}

export const newRule = (): MonitorRule => ({ ...ruleOf({}), pageMatchType: 'url', priority: 50 });

export function featuresOf(raw: unknown): FeatureConfig {
  const record = objectOf(raw);
  const terms = objectOf(record.serviceTermsConfig);
  const about = objectOf(record.aboutConfig);
  const d = DEFAULT_FEATURES;
  const features: FeatureConfig = structuredClone(d);
  for (const key of FEATURE_SWITCHES) features[key] = boolOr(record[key], d[key]);
  features.nextDayGreetingContent = textOr(record.nextDayGreetingContent, d.nextDayGreetingContent);
  const t = d.serviceTermsConfig;
  features.serviceTermsConfig = {
    enabled: boolOr(terms.enabled, t.enabled),
    title: textOr(terms.title, t.title),
    version: textOr(terms.version, t.version),
    content: textOr(terms.content, t.content),
    agreeButtonText: textOr(terms.agreeButtonText, t.agreeButtonText),
    cancelButtonText: textOr(terms.cancelButtonText, t.cancelButtonText),
  };
  features.aboutConfig = {
    title: textOr(about.title, d.aboutConfig.title),
    versionDescription: textOr(about.versionDescription, d.aboutConfig.versionDescription),
  };
  features.postMessageConfig = {
    enabled: boolOr(objectOf(record.postMessageConfig).enabled, false),
  };
  return features;
}

export const featuresCustomised = (features: FeatureConfig): boolean =>
  JSON.stringify(features) !== JSON.stringify(DEFAULT_FEATURES);

/** The settings from the server's record over the defaults. */
export function webchatSettingsOf(data: Json | null, serviceNumberId: string): WebchatSettings {
  const record = data ?? {};
  const features = featuresOf(parseJsonText(record.featureConfigJson));
  const rules = parseJsonText(record.monitorRulesJson);
  return {
    serviceNumberId: textOr(record.serviceNumberId, '') || serviceNumberId,
    serviceNumberHeaderImageUrl: '',
    sourceThemeId: textOr(record.sourceThemeId, ''),
    sourceThemeName: textOr(record.sourceThemeName, ''),
    webchatUrl: textOr(record.webchatUrl, '').trim(),
    theme: themeOf(parseJsonText(record.themeConfigJson)),
    floatWindow: floatWindowOf(parseJsonText(record.floatWindowJson)),
    rules: Array.isArray(rules) ? rules.map(ruleOf) : [],
    features,
    featuresCustomised: featuresCustomised(features),
  };
}

export interface WebchatJsonTexts {
  themeConfigJson: string;
  floatWindowJson: string;
  monitorRulesJson: string;
  featureConfigJson: string;
}

/** The four texts a save sends; the existing http(s) icon is kept unless a new file replaces it. */
export function webchatJsonTexts(settings: WebchatSettings, newIcon: boolean): WebchatJsonTexts {
  const { boxShadowMedium, fontSizeBase, ...colours } = settings.theme;
  const { iconUrl, ...button } = settings.floatWindow;
  const floatWindow: Json = { ...button };
  if (!newIcon && isHttpUrl(iconUrl)) {
    floatWindow.headerImage = { url: iconUrl };
    floatWindow.avatarUrl = iconUrl;
  }
  return {
    themeConfigJson: JSON.stringify({
      ...colours,
      boxShadow: { medium: boxShadowMedium },
      fontSize: { base: fontSizeBase },
    }),
    floatWindowJson: JSON.stringify(floatWindow),
    monitorRulesJson: JSON.stringify(settings.rules),
    featureConfigJson: featuresCustomised(settings.features)
      ? JSON.stringify(settings.features)
      : '',
  };
}

/** A rule can be saved when it names itself, says something, and has one working condition. */
export function ruleIsValid(rule: MonitorRule): boolean {
  if (!rule.name.trim() || !rule.content.trim() || !rule.buttonAnim) return false;
  if (!rule.pageMatchEnabled && !rule.dwellEnabled && !rule.scrollEnabled) return false;
  if (rule.pageMatchEnabled && (!rule.pageMatchType || !rule.pageMatchKeyword.trim())) return false;
  if (rule.dwellEnabled && !(rule.dwellSeconds >= 1)) return false;
  if (rule.scrollEnabled && !(rule.scrollPercent >= 1 && rule.scrollPercent <= 100)) return false;
  return true;
}

/** Rules after adding, replacing (at index) or removing one, highest priority first. */
export function rulesAfter(
  rules: readonly MonitorRule[],
  change: { save: MonitorRule; index?: number } | { remove: number },
): MonitorRule[] {
  const next = [...rules];
  if ('remove' in change) next.splice(change.remove, 1);
  else if (change.index === undefined) next.push(change.save);
  else next[change.index] = change.save;
  return next.sort((a, b) => b.priority - a.priority);
}

export type RuleSummaryPart =
  | { kind: 'pageMatch'; matchType: string; keyword: string }
  | { kind: 'dwell'; seconds: number }
  | { kind: 'scroll'; percent: number }
  | { kind: 'none' };

export function ruleSummary(rule: MonitorRule): RuleSummaryPart[] {
  const parts: RuleSummaryPart[] = [];
  if (rule.pageMatchEnabled)
    parts.push({
      kind: 'pageMatch',
      matchType: rule.pageMatchType,
      keyword: rule.pageMatchKeyword,
    });
  if (rule.dwellEnabled) parts.push({ kind: 'dwell', seconds: rule.dwellSeconds });
  if (rule.scrollEnabled) parts.push({ kind: 'scroll', percent: rule.scrollPercent });
  return parts.length ? parts : [{ kind: 'none' }];
}

export type LoginMode = 'anonymous' | 'mobile';

/** The share link: the page address with the service number, action and mode; none without a page. */
export function shareLinkOf(
  webchatUrl: string,
  serviceNumberId: string,
  loginMode: LoginMode,
): string | null {
  if (!isHttpUrl(webchatUrl)) return null;
  const url = new URL(webchatUrl.trim());
  const setAbsent = (name: string, value: string) => {
    if (!url.searchParams.has(name) && value) url.searchParams.set(name, value);
  };
  setAbsent('id', serviceNumberId);
  setAbsent('action', 'service');
  setAbsent('customData', 'default');
  url.searchParams.set('loginMode', loginMode);
  return url.toString();
}

export const settingsDirty = (
  loaded: WebchatSettings,
  edited: WebchatSettings,
  pendingIcon: boolean,
) => pendingIcon || JSON.stringify(loaded) !== JSON.stringify(edited);
