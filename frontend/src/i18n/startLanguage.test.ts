// The default language's texts come with the page; another language's load when a page starts in
// it or switches to it, and are in before either is done.
import { afterEach, describe, expect, it, vi } from 'vitest';
import { APP_LOCALE_KEY } from './languages';

const KEY = 'common:loadingScreen.initializingDataLayer';

async function freshI18n() {
  vi.resetModules();
  return import('./index');
}

afterEach(() => {
  vi.resetModules();
});

describe('the start language', () => {
  it.each([
    ['en', 'Initializing data layer...'],
    ['zh-CN', '正在初始化数据层...'],
  ])('a page started in %s draws its texts once prepared', async (language, text) => {
    localStorage.setItem(APP_LOCALE_KEY, language);
    const { prepareI18n } = await freshI18n();
    const i18n = await prepareI18n();
    expect(i18n.language).toBe(language);
    expect(i18n.t(KEY)).toBe(text);
    // texts missing in a language still fall back to the default one
    expect(i18n.t('common:noSuchKey', { defaultValue: '預設' })).toBe('預設');
  });

  it('a page in the default language loads no other language', async () => {
    const { prepareI18n } = await freshI18n();
    const i18n = await prepareI18n();
    expect(i18n.language).toBe('zh-TW');
    expect(i18n.t(KEY)).toBe('正在初始化數據層...');
    expect(i18n.hasResourceBundle('en', 'common')).toBe(false);
    expect(i18n.hasResourceBundle('zh-CN', 'common')).toBe(false);
  });

  it('a switch waits for the new language and translates every namespace at once', async () => {
    const { prepareI18n } = await freshI18n();
    const i18n = await prepareI18n();
    await i18n.changeLanguage('en');
    expect(i18n.t(KEY)).toBe('Initializing data layer...');
    expect(i18n.t('widget:openMainWindow')).not.toBe(
      i18n.getFixedT('zh-TW')('widget:openMainWindow'),
    );
  });
});
