// The read receipt under an own message: dots for a few members, counts for more.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { Receipt } from './receipts';

export function ReceiptView({ receipt }: { receipt: Receipt }) {
  const { t } = useRowTranslation('chat');
  if (receipt.kind === 'none') return null;
  if (receipt.kind === 'counts')
    return (
      <span data-testid="receipt-counts">
        {t('messages.receipt.counts', { read: receipt.read, received: receipt.received })}
      </span>
    );
  return (
    <span
      data-testid="receipt-dots"
      className="flex gap-0.5"
      aria-label={t('messages.receipt.label')}
    >
      {receipt.dots.map((mark, index) => (
        <span
          key={index}
          data-mark={mark}
          className={`inline-block h-1.5 w-1.5 rounded-full ${mark === 'read' ? 'bg-sky-500' : mark === 'received' ? 'border border-sky-500' : 'border border-slate-300'}`}
        />
      ))}
    </span>
  );
}
