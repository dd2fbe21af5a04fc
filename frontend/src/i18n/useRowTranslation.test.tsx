// Rows translated through the shared function follow a language change, each in its namespace.
import { act, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it } from 'vitest';
import { getI18n } from './index';
import { useRowTranslation } from './useRowTranslation';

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
