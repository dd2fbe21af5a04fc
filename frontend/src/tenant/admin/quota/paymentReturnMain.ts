// Entry of the payment return pages (quota-payment/result.html, quota-payment/cancel.html).
import '@/index.css';
import { prepareI18n } from '@/i18n';
import { paymentOutcomeOf, renderPaymentReturn } from './paymentReturn';

const root = document.getElementById('payment-return');
if (root) {
  const outcome = paymentOutcomeOf(document.body.dataset.paymentOutcome);
  document.body.classList.add('bg-slate-50', 'p-4');
  void prepareI18n().then((i18n) => {
    const t = i18n.getFixedT(null, 'tenant');
    document.title = t(`adminQuota.paymentReturn.${outcome}.title`);
    renderPaymentReturn(root, outcome, window.location.search, t);
  });
}
