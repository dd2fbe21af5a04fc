// The pages a quota order's payment page sends its frame back to, "/quota-payment/result" and
// "/quota-payment/cancel" (see paymentReturnUrls): they say how the payment page ended and for
// which order. Whether the order is paid comes from the platform's completion message and the
// reloaded detail, never from these pages; closing the dialog reloads the detail.
import type { TFunction } from 'i18next';

export type PaymentOutcome = 'result' | 'cancel';

export function paymentOutcomeOf(value: string | undefined): PaymentOutcome {
  return value === 'cancel' ? 'cancel' : 'result';
}

/** Draws the page of `outcome` for the order named in `search` (the page's query) into `root`. */
export function renderPaymentReturn(
  root: HTMLElement,
  outcome: PaymentOutcome,
  search: string,
  t: TFunction,
): void {
  const orderId = new URLSearchParams(search).get('orderId')?.trim() ?? '';
  const card = document.createElement('section');
  card.className =
    'mx-auto mt-10 flex max-w-md flex-col gap-2 rounded-lg border border-slate-200 bg-white p-6 text-sm shadow-sm';
  card.dataset.outcome = outcome;
  const title = document.createElement('h1');
  title.className =
    outcome === 'result'
      ? 'text-base font-semibold text-emerald-700'
      : 'text-base font-semibold text-slate-800';
  title.textContent = t(`adminQuota.paymentReturn.${outcome}.title`);
  const message = document.createElement('p');
  message.className = 'text-slate-600';
  message.textContent = t(`adminQuota.paymentReturn.${outcome}.message`);
  card.append(title, message);
  if (orderId) {
    const order = document.createElement('p');
    order.className = 'text-xs text-slate-500';
    order.textContent = t('adminQuota.paymentReturn.order', { orderId });
    card.append(order);
  }
  root.replaceChildren(card);
}
