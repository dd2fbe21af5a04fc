// The points audit: the page's summary, its rows with kind, item, status badge and points, and
// the pages.
import { useTranslation } from 'react-i18next';
import type { AuditPage, PointAudit } from './quotaRecords';
import {
  auditItemLabel,
  auditKindLabel,
  auditPageCount,
  auditStatusLabel,
  auditTone,
} from './quotaRules';

const pad = (value: number) => String(value).padStart(2, '0');

/** YYYY/MM/DD HH:mm in local time; "--" without a time. */
export function auditTimeText(audit: Pick<PointAudit, 'occurredAt' | 'createTime'>): string {
  const time = audit.occurredAt ?? audit.createTime;
  if (time === null) return '--';
  const d = new Date(time);
  return `${d.getFullYear()}/${pad(d.getMonth() + 1)}/${pad(d.getDate())} ${pad(d.getHours())}:${pad(d.getMinutes())}`;
}

export function AuditList(props: { page: AuditPage | null; onPage(index: number): void }) {
  const { t } = useTranslation('tenant');
  const page = props.page;
  const items = page?.items ?? [];
  const pages = auditPageCount(page?.totalCount ?? 0);
  const index = page?.pageIndex ?? 0;
  const sum = items.reduce((total, audit) => total + (audit.pointChangeAmount ?? 0), 0);
  const latest = items[0];
  return (
    <section className="quota-audit" aria-label={t('adminQuota.audit.title')}>
      <h3>{t('adminQuota.audit.title')}</h3>
      <dl className="flex gap-3">
        <dt>{t('adminQuota.audit.records')}</dt>
        <dd>{items.length}</dd>
        <dt>{t('adminQuota.audit.points')}</dt>
        <dd className={sum < 0 ? 'text-red-600' : undefined} data-testid="audit-sum">
          {sum.toLocaleString('en-US')}
        </dd>
        <dt>{t('adminQuota.audit.cash')}</dt>
        <dd>--</dd>
        <dt>{t('adminQuota.audit.latest')}</dt>
        <dd>{latest ? auditTimeText(latest) : '--'}</dd>
      </dl>
      <table>
        <thead>
          <tr>
            {(
              ['time', 'kind', 'item', 'description', 'status', 'points', 'dirvo', 'cash'] as const
            ).map((column) => (
              <th key={column}>{t(`adminQuota.audit.columns.${column}`)}</th>
            ))}
          </tr>
        </thead>
        <tbody>
          {items.map((audit) => (
            <tr key={audit.id}>
              <td>{auditTimeText(audit)}</td>
              <td>{auditKindLabel(audit)}</td>
              <td>{auditItemLabel(audit)}</td>
              <td>{audit.remark || audit.subtitle || '--'}</td>
              <td>
                <span className={`quota-badge quota-badge--${auditTone(audit.status)}`}>
                  {auditStatusLabel(audit.status)}
                </span>
              </td>
              <td>{audit.pointChangeAmount === null ? '--' : audit.pointChangeAmount}</td>
              {/* the platform books neither Dirvo points nor cash on these rows */}
              <td>--</td>
              <td>--</td>
            </tr>
          ))}
        </tbody>
      </table>
      <nav className="flex items-center gap-2" aria-label={t('adminQuota.audit.pages')}>
        <span>{t('adminQuota.audit.total', { count: page?.totalCount ?? 0 })}</span>
        <button type="button" disabled={index <= 0} onClick={() => props.onPage(index - 1)}>
          {t('adminQuota.audit.previous')}
        </button>
        {Array.from({ length: pages }, (_, n) => (
          <button
            key={n}
            type="button"
            aria-current={n === index ? 'page' : undefined}
            onClick={() => props.onPage(n)}
          >
            {n + 1}
          </button>
        ))}
        <button
          type="button"
          disabled={!page?.hasNextPage || index >= pages - 1}
          onClick={() => props.onPage(index + 1)}
        >
          {t('adminQuota.audit.next')}
        </button>
      </nav>
    </section>
  );
}
