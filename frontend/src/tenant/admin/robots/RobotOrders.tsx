// A robot's package history: its orders with status, days, times, amounts and points used.
import { useTranslation } from 'react-i18next';
import { numberOrNull, textOf, type Json } from '../quota/quotaRecords';

const STATUS: Readonly<Record<string, string>> = {
  pending: '待支付',
  created: '待支付',
  paid: '已支付',
  failed: '支付失败',
  expired: '已超时',
  canceled: '已取消',
  cancelled: '已取消',
  closed: '已关闭',
  replaced: '已替换',
};

export const orderStatusText = (status: unknown): string => {
  const text = textOf(status);
  return STATUS[text.trim().toLowerCase()] ?? (text || '--');
};

const time = (value: unknown) => {
  const ms = numberOrNull(value);
  return ms === null ? '--' : new Date(ms).toLocaleString('zh-CN', { hour12: false });
};
const cny = (value: unknown) => {
  const amount = numberOrNull(value);
  return amount === null ? '--' : `CNY ${amount}`;
};

export function RobotOrders(props: { orders: Json[]; onBack(): void }) {
  const { t } = useTranslation('tenant');
  return (
    <section aria-label={t('adminRobots.orders.title')}>
      <header className="flex items-center justify-between">
        <h3>{t('adminRobots.orders.title')}</h3>
        <button type="button" onClick={props.onBack}>
          {t('adminRobots.back')}
        </button>
      </header>
      {props.orders.length === 0 ? (
        <p>{t('adminRobots.orders.empty')}</p>
      ) : (
        <table>
          <thead>
            <tr>
              {(
                ['orderId', 'status', 'days', 'created', 'paid', 'total', 'cash', 'points'] as const
              ).map((column) => (
                <th key={column}>{t(`adminRobots.orders.columns.${column}`)}</th>
              ))}
            </tr>
          </thead>
          <tbody>
            {props.orders.map((order, index) => (
              <tr key={textOf(order.orderId) || textOf(order.id) || index}>
                <td>{textOf(order.orderId) || textOf(order.id) || '--'}</td>
                <td>{orderStatusText(order.status)}</td>
                <td>{numberOrNull(order.durationDays) ?? '--'}</td>
                <td>{time(order.createTime)}</td>
                <td>{time(order.paidTime)}</td>
                <td>{cny(order.priceCny)}</td>
                <td>{cny(order.payableCash)}</td>
                <td>
                  {numberOrNull(order.deductLumoPoints) ?? 0} /{' '}
                  {numberOrNull(order.deductDirvoPoints) ?? 0}
                </td>
              </tr>
            ))}
          </tbody>
        </table>
      )}
    </section>
  );
}
