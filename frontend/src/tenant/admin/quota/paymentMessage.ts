// The payment page's completion message: accepted only from the platform's own origin, with the
// platform's source and type, for the order type and order id the frame was opened for.
import { appEnvironment } from '@/api/environment';

export type PaymentOrderType = 'quota' | 'robot';

export interface PaymentFinished {
  orderType: PaymentOrderType;
  orderId: string;
  status: string;
}

/** The origin of the configured BFF address: the only one a completion message may come from. */
export function paymentOrigin(bffBaseUrl: string = appEnvironment.bffBaseUrl): string {
  try {
    return new URL(bffBaseUrl).origin;
  } catch {
    return '';
  }
}

export function paymentFinishedOf(
  event: Pick<MessageEvent, 'origin' | 'data'>,
  expected: { origin: string; orderType: PaymentOrderType; orderId: string },
): PaymentFinished | null {
  if (!expected.origin || event.origin !== expected.origin) return null;
  const data = event.data as { source?: unknown; type?: unknown; payload?: unknown } | null;
  if (!data || typeof data !== 'object') return null;
  if (data.source !== 'lumo-bff' || data.type !== 'payment.finished') return null;
  const payload = data.payload as Record<string, unknown> | null;
  if (!payload || typeof payload !== 'object') return null;
  if (payload.orderType !== expected.orderType || payload.orderId !== expected.orderId) return null;
  return {
    orderType: expected.orderType,
    orderId: expected.orderId,
    status: typeof payload.status === 'string' ? payload.status : '',
  };
}

/** Only an http(s) address is shown in the payment frame. */
export function framedPaymentUrl(payUrl: string): string | null {
  try {
    const url = new URL(payUrl);
    return url.protocol === 'https:' || url.protocol === 'http:' ? url.href : null;
  } catch {
    return null;
  }
}
