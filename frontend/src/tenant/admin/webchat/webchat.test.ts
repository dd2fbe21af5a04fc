// The web chat settings as stored texts, the rule checks, the share link and the embed snippet.
import { describe, expect, it } from 'vitest';
import { embedSnippetOf } from './webchatSnippet';
import {
  DEFAULT_FEATURES,
  newRule,
  ruleIsValid,
  rulesAfter,
  shareLinkOf,
  webchatJsonTexts,
  webchatSettingsOf,
  type MonitorRule,
} from './webchatSettings';

const SN = 'sn-1';

describe('stored settings', () => {
  it('reads defaults under missing keys, nested shadow and font, and the legacy button keys', () => {
    const settings = webchatSettingsOf(
      {
        themeConfigJson: JSON.stringify({ primaryColor: '#000000', boxShadow: { medium: 'none' } }),
        floatWindowJson: JSON.stringify({
          size: 'large',
          themeColor: '#ff0000',
          avatarUrl: 'https://a/i.png',
        }),
        monitorRulesJson: '[{"name":"r"}]',
        featureConfigJson: 'not json',
        webchatUrl: ' https://chat.example/w ',
      },
      SN,
    );
    expect(settings.theme).toMatchObject({
      primaryColor: '#000000',
      headerBg: '#1890ff',
      boxShadowMedium: 'none',
      fontSizeBase: '13px',
    });
    expect(settings.floatWindow).toMatchObject({
      buttonSize: 'large',
      badgeColor: '#ff0000',
      iconUrl: 'https://a/i.png',
      bottomOffset: 20,
    });
    expect(settings.rules[0]).toMatchObject({
      enabled: true,
      dwellSeconds: 30,
      buttonAnim: 'pulse',
      priority: 0,
    });
    expect(settings.features).toEqual(DEFAULT_FEATURES);
    expect(settings.webchatUrl).toBe('https://chat.example/w');
  });

  it.each([
    ['never customised', {}, ''],
    ['customised then reset to the defaults', { showVoiceButton: true }, ''],
    ['one switch changed', { showVoiceButton: false }, 'showVoiceButton'],
  ])('feature text when %s', (_case, stored, expected) => {
    const settings = webchatSettingsOf({ featureConfigJson: JSON.stringify(stored) }, SN);
    const { featureConfigJson } = webchatJsonTexts(settings, false);
    if (!expected) expect(featureConfigJson).toBe('');
    else expect(JSON.parse(featureConfigJson)[expected]).toBe(false);
  });

  it.each([
    ['an http(s) icon without a new file', 'https://cdn/i.png', false, 'https://cdn/i.png'],
    ['a new icon file', 'https://cdn/i.png', true, undefined],
    ['a data address', 'data:image/png;base64,AA', false, undefined],
  ])('keeps the icon for %s', (_case, iconUrl, newIcon, expected) => {
    const settings = webchatSettingsOf(
      { floatWindowJson: JSON.stringify({ avatarUrl: iconUrl }) },
      SN,
    );
    const floatWindow = JSON.parse(webchatJsonTexts(settings, newIcon).floatWindowJson);
    expect(floatWindow.headerImage?.url).toBe(expected);
    expect(floatWindow.avatarUrl).toBe(expected);
    expect(floatWindow.iconUrl).toBeUndefined();
  });
});

describe('monitor rules', () => {
  const valid: MonitorRule = {
    ...newRule(),
    name: '價格頁',
    content: '需要協助嗎？',
    pageMatchKeyword: '/pricing',
  };
  it.each<[string, Partial<MonitorRule>, boolean]>([
    ['a complete rule', {}, true],
    ['without a name', { name: ' ' }, false],
    ['without content', { content: '' }, false],
    ['without an animation', { buttonAnim: '' }, false],
    ['page match without a keyword', { pageMatchKeyword: '' }, false],
    [
      'page match off, keyword blank, dwell on',
      { pageMatchEnabled: false, pageMatchKeyword: '' },
      true,
    ],
    ['dwell of 0 seconds', { dwellSeconds: 0 }, false],
    ['scroll of 101 %', { scrollEnabled: true, scrollPercent: 101 }, false],
    ['scroll of 100 %', { scrollEnabled: true, scrollPercent: 100 }, true],
    [
      'every condition off',
      { pageMatchEnabled: false, dwellEnabled: false, scrollEnabled: false },
      false,
    ],
  ])('%s', (_case, change, expected) => {
    expect(ruleIsValid({ ...valid, ...change })).toBe(expected);
  });

  it('sorts by priority after a save or a removal', () => {
    const rule = (name: string, priority: number) => ({ ...valid, name, priority });
    const added = rulesAfter([rule('a', 10), rule('b', 5)], { save: rule('c', 50) });
    expect(added.map((r) => r.name)).toEqual(['c', 'a', 'b']);
    expect(rulesAfter(added, { remove: 0 }).map((r) => r.name)).toEqual(['a', 'b']);
    expect(rulesAfter(added, { save: rule('b', 99), index: 2 }).map((r) => r.name)).toEqual([
      'b',
      'c',
      'a',
    ]);
  });
});

describe('share link', () => {
  it.each([
    [
      'adds the missing query',
      'https://w.example/chat',
      'anonymous',
      { id: SN, action: 'service', customData: 'default', loginMode: 'anonymous' },
    ],
    [
      'keeps a given id, replaces the mode',
      'https://w.example/chat?id=other&loginMode=anonymous',
      'mobile',
      { id: 'other', action: 'service', customData: 'default', loginMode: 'mobile' },
    ],
  ] as const)('%s', (_case, base, mode, expected) => {
    const link = shareLinkOf(base, SN, mode);
    expect(Object.fromEntries(new URL(link ?? '').searchParams)).toEqual(expected);
  });

  it.each(['', '   ', 'javascript:alert(1)', 'ftp://w.example/'])('gives none for %j', (base) => {
    expect(shareLinkOf(base, SN, 'anonymous')).toBeNull();
  });
});

describe('embed snippet', () => {
  const hostile = '</script><script>alert(1)</script>';
  const settingsWith = (
    webchatUrl: string,
    serviceNumberId: string,
    fields: Record<string, unknown> = {},
  ) => webchatSettingsOf({ webchatUrl, floatWindowJson: JSON.stringify(fields) }, serviceNumberId);

  function run(snippet: string) {
    const parsed = new DOMParser().parseFromString(snippet, 'text/html');
    const scripts = parsed.querySelectorAll('script');
    const inserted: Array<Record<string, unknown>> = [];
    const win: Record<string, unknown> = {};
    const doc = {
      getElementById: () => null,
      createElement: () => ({}),
      getElementsByTagName: () => [
        { parentNode: { insertBefore: (js: Record<string, unknown>) => inserted.push(js) } },
      ],
    };
    new Function('window', 'document', scripts[0]?.textContent ?? '')(win, doc);
    return { scripts, win, inserted };
  }

  it('holds hostile texts inside one config object of one script element', () => {
    const snippet = embedSnippetOf({
      settings: settingsWith(`https://w.example/${hostile}`, hostile, {
        position: 'left-bottom',
        badgeColor: hostile,
        leftOffset: 12.6,
        avatarUrl: `https://cdn.example/a\u2028b${hostile}`,
      }),
      loginMode: 'mobile',
      apiBaseUrl: 'https://api.example/',
      widgetHost: 'https://widget.example',
    });
    expect(snippet).not.toBeNull();
    expect(snippet?.split('\n')[0]).toBe('<!-- Lumo WebChat -->');
    const { scripts, win, inserted } = run(snippet ?? '');
    expect(scripts).toHaveLength(1);
    expect(scripts[0]?.textContent).not.toMatch(/[<>&\u2028\u2029]/);
    expect(win.LumoWebChatConfig).toEqual({
      hostUrl: `https://w.example/${hostile}`,
      id: hostile,
      tenantCode: '',
      action: 'service',
      position: 'bottom-left',
      bottomOffset: 20,
      leftOffset: 13,
      monitorConfigUrl: `https://api.example/tenant/servicenumber/webchat/v1/monitor-rules/${encodeURIComponent(hostile)}`,
      monitorRequestMethod: 'POST',
      buttonSize: 'medium',
      loginMode: 'mobile',
      animation: 'none',
      badgeColor: '#1890ff',
      icon: `https://cdn.example/a\u2028b${hostile}`,
    });
    expect(typeof win.LumoWebChat).toBe('function');
    expect(inserted).toEqual([
      { id: 'LumoWebChat', async: true, src: 'https://widget.example/widget.js' },
    ]);
  });

  it.each([
    ['a blank page address', '', 'https://widget.example'],
    ['a javascript: page address', 'javascript:alert(1)', 'https://widget.example'],
    ['a non-http widget host', 'https://w.example/', 'data:text/javascript,'],
  ])('gives none for %s', (_case, webchatUrl, widgetHost) => {
    expect(
      embedSnippetOf({
        settings: settingsWith(webchatUrl, SN),
        loginMode: 'anonymous',
        apiBaseUrl: 'https://api',
        widgetHost,
      }),
    ).toBeNull();
  });

  it('leaves out an icon that is not an http(s) address', () => {
    const snippet = embedSnippetOf({
      settings: settingsWith('https://w.example/', SN, {
        avatarUrl: 'javascript:alert(1)',
        position: 'right-bottom',
        rightOffset: 7,
      }),
      loginMode: 'anonymous',
      apiBaseUrl: 'https://api',
      widgetHost: 'https://widget.example',
    });
    const config = run(snippet ?? '').win.LumoWebChatConfig as Record<string, unknown>;
    expect(config.icon).toBeUndefined();
    expect(config).toMatchObject({ position: 'bottom-right', rightOffset: 7 });
    expect(config.leftOffset).toBeUndefined();
  });
});
