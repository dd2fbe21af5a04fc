import { beforeAll, describe, expect, it } from 'vitest';
import { getI18n } from './index';
import { SUPPORTED_LANGUAGES, normalizeLanguage, resolveStartLanguage } from './languages';
import { NAMESPACES, loadLanguageResources, type LanguageResources } from './resources';

describe('normalizeLanguage', () => {
  it.each([
    ['zh-TW', 'zh-TW'],
    ['zh_tw', 'zh-TW'],
    ['zh-Hant-HK', 'zh-TW'],
    ['zh-HK', 'zh-CN'],
    ['zh-CN', 'zh-CN'],
    ['zh-Hans', 'zh-CN'],
    ['zh', 'zh-CN'],
    ['en-US', 'en'],
    ['EN', 'en'],
    ['ja-JP', 'zh-TW'],
    ['', 'zh-TW'],
    [null, 'zh-TW'],
  ])('maps %j to %s', (input, expected) => {
    expect(normalizeLanguage(input)).toBe(expected);
  });
});

describe('resolveStartLanguage', () => {
  it.each([
    ['en', 'ja', 'en'],
    ['zh_CN', 'en', 'zh-CN'],
    [null, 'zh-HK', 'zh-CN'],
    [null, 'ja', 'zh-TW'],
    ['  ', 'en-GB', 'en'],
  ])('stored %j with browser %j starts in %s', (stored, browser, expected) => {
    expect(resolveStartLanguage(stored, browser)).toBe(expected);
  });
});

function keyPaths(value: unknown, prefix = ''): string[] {
  if (typeof value === 'string') return [prefix];
  return Object.entries(value as Record<string, unknown>).flatMap(([key, inner]) =>
    keyPaths(inner, prefix ? `${prefix}.${key}` : key),
  );
}

describe('resources', () => {
  let resources: Record<string, LanguageResources>;
  beforeAll(async () => {
    resources = Object.fromEntries(
      await Promise.all(
        SUPPORTED_LANGUAGES.map(async (language) => [
          language,
          await loadLanguageResources(language),
        ]),
      ),
    );
  });

  it('has fourteen namespaces in every language', () => {
    expect(NAMESPACES).toHaveLength(14);
    for (const language of Object.values(resources)) {
      expect(Object.keys(language).sort()).toEqual([...NAMESPACES].sort());
    }
  });

  it.each(NAMESPACES)('has the same keys in all three languages in %s', (ns) => {
    const reference = keyPaths(resources['zh-TW']![ns]).sort();
    expect(reference.length).toBeGreaterThan(0);
    expect(keyPaths(resources['zh-CN']![ns]).sort()).toEqual(reference);
    expect(keyPaths(resources.en![ns]).sort()).toEqual(reference);
  });

  it('translates namespaced keys and falls back to the default value when a key is missing', async () => {
    const i18n = getI18n();
    await i18n.loadLanguages('en');
    const t = i18n.getFixedT('zh-TW');
    expect(t('common:loadingScreen.initializingDataLayer')).toBe('正在初始化數據層...');
    expect(t('widget:openMainWindow')).toBe('開啟主視窗');
    expect(t('chat:screenshot.nothingHere', { defaultValue: '預設' })).toBe('預設');
    expect(i18n.getFixedT('en')('bootstrap.initFailed')).toBe('The application failed to start');
  });

  it('does not escape interpolated values', async () => {
    await getI18n().loadLanguages('en');
    const t = getI18n().getFixedT('en');
    expect(t('chat:screenshot.warnings.clipboardFailedWithDetail', { detail: '<b>&</b>' })).toMatch(
      /<b>&<\/b>$/,
    );
  });
});

describe('the page language', () => {
  it('follows the interface language', async () => {
    const i18n = getI18n();
    try {
      for (const language of ['en', 'zh-CN', 'zh-TW']) {
        await i18n.changeLanguage(language);
        expect(document.documentElement.lang).toBe(language);
      }
    } finally {
      await i18n.changeLanguage('zh-TW');
    }
  });
});
