// The payment page in a dialog: a frame on the payment address, closed by the page's completion
// message for this order (or by hand).
import { useEffect } from 'react';
import { useTranslation } from 'react-i18next';
import {
  framedPaymentUrl,
  paymentFinishedOf,
  paymentOrigin,
  type PaymentFinished,
  type PaymentOrderType,
} from './paymentMessage';

export interface PaymentFrameDialogProps {
  orderType: PaymentOrderType;
  orderId: string;
  payUrl: string;
  title: string;
  hint: string;
  onFinished(message: PaymentFinished): void;
  onClose(): void;
}

export function PaymentFrameDialog(props: PaymentFrameDialogProps) {
  const { t } = useTranslation('tenant');
  const { orderType, orderId, onFinished } = props;
  useEffect(() => {
    const origin = paymentOrigin();
    const listener = (event: MessageEvent) => {
      const message = paymentFinishedOf(event, { origin, orderType, orderId });
      if (message) onFinished(message);
    };
    window.addEventListener('message', listener);
    return () => window.removeEventListener('message', listener);
  }, [orderType, orderId, onFinished]);
  const src = framedPaymentUrl(props.payUrl);
  return (
    <div role="dialog" aria-modal="true" aria-label={props.title} className="quota-payment">
      <header className="flex items-center justify-between">
        <h3>{props.title}</h3>
        <button type="button" onClick={props.onClose}>
          {t('adminQuota.actions.close')}
        </button>
      </header>
      <p>{props.hint}</p>
      {src ? (
        <iframe title={props.title} src={src} className="h-[480px] w-full" />
      ) : (
        <p role="alert">{t('adminQuota.errors.emptyPayUrl')}</p>
      )}
    </div>
  );
}
