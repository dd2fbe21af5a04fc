// Rows translated through the shared function follow a language change, each in its namespace;
// the texts it keeps are those of the very call, values and language included.
import { act, render, renderHook, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { getI18n } from './index';
import { MAX_KEPT, useRowTranslation } from './useRowTranslation';

function Row({ id }: { id: number }) {
  const { t } = useRowTranslation('chat');
  return <p data-testid={`row-${id}`}>{t('windows.list.unreadDivider')}</p>;
}

function Rows({ count }: { count: number }) {
  return (
    <>
      {Array.from({ length: count }, (_, id) => (
        <Row key={id} id={id} />
      ))}
    </>
  );
}

const texts = () => screen.getAllByTestId(/^row-/).map((row) => row.textContent);

describe('useRowTranslation', () => {
  afterEach(async () => {
    await act(() => getI18n().changeLanguage('zh-TW'));
  });

  it('renders every mounted row again in the new language, and rows mounted later in it', async () => {
    const view = render(<Rows count={3} />);
    expect(texts()).toEqual(['以下未讀', '以下未讀', '以下未讀']);
    await act(() => getI18n().changeLanguage('en'));
    expect(texts()).toEqual(Array(3).fill('Unread messages below'));
    view.rerender(<Rows count={5} />);
    expect(texts()).toEqual(Array(5).fill('Unread messages below'));
    await act(() => getI18n().changeLanguage('zh-CN'));
    expect(texts()).toEqual(Array(5).fill('以下未读'));
    // an unmounted row no longer listens
    view.rerender(<Rows count={1} />);
    await act(() => getI18n().changeLanguage('zh-TW'));
    expect(texts()).toEqual(['以下未讀']);
  });
});

describe('the texts the shared function keeps', () => {
  afterEach(async () => {
    await act(() => getI18n().changeLanguage('zh-TW'));
  });

  it('answers each call its own text, asked again or in another language', async () => {
    const hook = renderHook(() => useRowTranslation('chat'));
    const calls: Array<[string, Record<string, unknown> | undefined]> = [
      ['roomList.unreadCount', { count: 1 }],
      ['roomList.unreadCount', { count: 12 }],
      ['roomList.unreadCount', { count: '12' }],
      ['roomList.yesterday', { time: '08:15' }],
      ['roomList.yesterday', { time: '21:40' }],
      ['roomList.servedBy', { name: '<b>A</b>' }],
      ['windows.list.unreadDivider', undefined],
      // not kept: a value that is not plain
      ['roomList.servedBy', { name: { toString: () => 'B' } }],
    ];
    const direct = (language: string) =>
      calls.map(([key, options]) => getI18n().getFixedT(language, 'chat')(key, options));
    const asked = () => calls.map(([key, options]) => hook.result.current.t(key, options));
    for (const language of ['en', 'zh-CN', 'en']) {
      await act(() => getI18n().changeLanguage(language));
      const expected = direct(language);
      expect(new Set(expected.slice(0, 2)).size).toBe(2);
      expect(asked()).toEqual(expected);
      expect(asked()).toEqual(expected);
    }
    // more texts than it keeps: each still the call's own
    const { t } = hook.result.current;
    const many = Array.from({ length: MAX_KEPT + 5 }, (_, count) =>
      t('roomList.unreadCount', { count }),
    );
    expect(many.at(-1)).toBe(`${MAX_KEPT + 4} unread`);
    expect(t('roomList.unreadCount', { count: 3 })).toBe('3 unread');
    // a text added later replaces the one kept
    expect(t('windows.list.unreadDivider')).toBe('Unread messages below');
    act(() => getI18n().addResource('en', 'chat', 'windows.list.unreadDivider', 'Below: unread'));
    const again = renderHook(() => useRowTranslation('chat'));
    expect(again.result.current.t('windows.list.unreadDivider')).toBe('Below: unread');
    act(() =>
      getI18n().addResource('en', 'chat', 'windows.list.unreadDivider', 'Unread messages below'),
    );
  });
});
