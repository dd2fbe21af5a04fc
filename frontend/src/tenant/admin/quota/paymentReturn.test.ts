import { describe, expect, it } from 'vitest';
import { getI18n } from '@/i18n';
import { paymentOutcomeOf, renderPaymentReturn } from './paymentReturn';

const t = getI18n().getFixedT('zh-TW', 'tenant');

describe('the payment return pages', () => {
  it.each([
    {
      outcome: 'result' as const,
      search: '?tenantId=t-1&orderId=order-9',
      texts: ['付款流程已完成', '請關閉此視窗', '訂單編號：order-9'],
    },
    {
      outcome: 'cancel' as const,
      search: '?tenantId=t-1&orderId=order%269',
      texts: ['已取消付款', '「待支付」', '訂單編號：order&9'],
    },
    { outcome: 'cancel' as const, search: '?tenantId=t-1', texts: ['已取消付款'] },
  ])('draws the $outcome page for "$search"', ({ outcome, search, texts }) => {
    const root = document.createElement('main');
    renderPaymentReturn(root, outcome, search, t);
    const card = root.querySelector('section');
    expect(card?.dataset.outcome).toBe(outcome);
    for (const text of texts) expect(root.textContent).toContain(text);
    expect(root.textContent?.includes('訂單編號')).toBe(search.includes('orderId'));
  });

  it('reads the page kind from the page, the result page when it names none', () => {
    expect([paymentOutcomeOf('cancel'), paymentOutcomeOf('result'), paymentOutcomeOf('x')]).toEqual(
      ['cancel', 'result', 'result'],
    );
  });
});
