// The entry reasons tab: header figures, the filtered list six to a page, a reason's detail with
// its switch, link and QR code, and the create, edit and delete flows.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useTenantStore } from '../../tenantStore';
import { ConfirmDialog, ErrorCard, messageOf } from '../adminUi';
import { adminScopeOf } from '../serviceNumber';
import { useServiceNumberLabels } from './EntryLabelPicker';
import { EntryLinkPanel } from './EntryLinkPanel';
import { EntryReasonForm } from './EntryReasonForm';
import {
  conversionRateOf,
  emptyEntryForm,
  ENTRY_STATUSES,
  ENTRY_TYPES,
  entryFormOf,
  entryPage,
  entryStatisticsOf,
  filterEntryReasons,
  dateText,
  percentText,
  validityToneOf,
  type EntryFilter,
  type EntryForm,
  type EntryReason,
} from './entryReasonModel';
import {
  cachedEntryReasons,
  deleteEntryReason,
  ENTRY_TEXTS,
  loadEntryReasons,
  switchEntryReason,
  type EntryReasonList,
} from './entryReasonStore';

const TONE_CLASS = {
  inactive: 'text-gray-500',
  permanent: '',
  past: 'text-red-600',
  soon: 'text-orange-500',
  normal: '',
} as const;
const LABELS_SHOWN = 3;

const timeText = (ms: number | null) =>
  ms === null ? '--' : new Date(ms).toLocaleString('zh-TW', { hour12: false });

function ReasonFacts({ reason, now }: { reason: EntryReason; now: number }) {
  const { t } = useTranslation('tenant');
  const tone = validityToneOf(reason, now);
  const validity =
    tone === 'inactive'
      ? t('adminEntry.validity.inactive')
      : reason.validUntil === null
        ? t('adminEntry.validity.permanent')
        : dateText(reason.validUntil);
  const rate = conversionRateOf(reason);
  return (
    <dl className="grid grid-cols-2 gap-x-2 text-xs">
      <dt>{t('adminEntry.card.validity')}</dt>
      <dd className={TONE_CLASS[tone]}>{validity}</dd>
      <dt>{t('adminEntry.card.entries')}</dt>
      <dd>{reason.inboundCount.toLocaleString('en-US')}</dd>
      <dt>{t('adminEntry.card.handovers')}</dt>
      <dd>{Math.round(reason.inboundCount * rate).toLocaleString('en-US')}</dd>
      <dt>{t('adminEntry.card.rate')}</dt>
      <dd>{percentText(rate)}</dd>
    </dl>
  );
}

function Badges({ reason }: { reason: EntryReason }) {
  const { t } = useTranslation('tenant');
  return (
    <div className="flex gap-2 text-xs">
      <span className="rounded bg-sky-50 px-1">{t(`adminEntry.types.${reason.type}`)}</span>
      <span className="rounded bg-gray-100 px-1">
        {t(`adminEntry.statusBadges.${reason.status}`)}
      </span>
    </div>
  );
}

export function EntryReasonsTab() {
  const { t } = useTranslation('tenant');
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const tenantId = scope?.tenantId ?? '';
  const serviceNumberId = scope?.profile.id ?? '';
  const [list, setList] = useState<EntryReasonList | null>(
    () => cachedEntryReasons(tenantId) ?? null,
  );
  const [error, setError] = useState<string | null>(null);
  const [filter, setFilter] = useState<EntryFilter>({ search: '', type: 'all', status: 'all' });
  const [page, setPage] = useState(1);
  const [detailId, setDetailId] = useState<string | null>(null);
  const [form, setForm] = useState<EntryForm | null>(null);
  const [deleting, setDeleting] = useState<EntryReason | null>(null);
  const now = Date.now();
  const [labels] = useServiceNumberLabels(serviceNumberId);
  const labelName = (id: string) => labels.find((label) => label.id === id)?.name ?? id;

  const load = useCallback(() => {
    setError(null);
    loadEntryReasons(tenantId, serviceNumberId)
      .then(setList)
      .catch((failure: unknown) => setError(messageOf(failure, ENTRY_TEXTS.loadFailed)));
  }, [tenantId, serviceNumberId]);
  useEffect(() => {
    load();
  }, [load]);

  if (error && !list) return <ErrorCard message={error} onRetry={load} />;
  if (!list) return <p role="status">{t('admin.loading')}</p>;

  const stats = entryStatisticsOf(list.reasons);
  const filtered = filterEntryReasons(list.reasons, filter);
  const shown = entryPage(filtered, page);
  const detail = list.reasons.find((reason) => reason.id === detailId) ?? null;
  const changeFilter = (patch: Partial<EntryFilter>) => {
    setFilter({ ...filter, ...patch });
    setPage(1);
  };
  const statusCount = (status: EntryFilter['status']) =>
    status === 'all' ? list.reasons.length : list.reasons.filter((r) => r.status === status).length;

  const toggle = async (reason: EntryReason) => {
    const enable = reason.status === 'inactive' || reason.status === 'expired';
    try {
      setList(await switchEntryReason(tenantId, reason.id, enable));
      toast.success(t(enable ? 'adminEntry.enabled' : 'adminEntry.disabled'));
    } catch (failure) {
      toast.error(
        messageOf(failure, enable ? ENTRY_TEXTS.enableFailed : ENTRY_TEXTS.disableFailed),
      );
    }
  };
  const remove = async (reason: EntryReason) => {
    setDeleting(null);
    try {
      setList(await deleteEntryReason(tenantId, reason.id));
      if (detailId === reason.id) setDetailId(null);
      toast.success(t('adminEntry.deleted'));
    } catch (failure) {
      toast.error(messageOf(failure, ENTRY_TEXTS.deleteFailed));
    }
  };
  const actions = (reason: EntryReason) => (
    <div className="flex gap-2 text-xs">
      <button type="button" onClick={() => void toggle(reason)}>
        {reason.status === 'inactive' || reason.status === 'expired'
          ? t('adminEntry.enable')
          : t('adminEntry.disable')}
      </button>
      <button type="button" onClick={() => setForm(entryFormOf(reason, serviceNumberId))}>
        {t('adminEntry.edit')}
      </button>
      <button type="button" onClick={() => setDeleting(reason)}>
        {t('adminEntry.delete')}
      </button>
    </div>
  );

  return (
    <div className="flex flex-col gap-3 p-4 text-sm">
      <header className="grid grid-cols-4 gap-2" aria-label={t('adminEntry.stats.title')}>
        <div>
          <div className="text-xs">{t('adminEntry.stats.enabled')}</div>
          <strong>{`${stats.enabled}/${stats.total}`}</strong>
        </div>
        <div>
          <div className="text-xs">{t('adminEntry.stats.expiring')}</div>
          <strong>{stats.expiring}</strong>
        </div>
        <div>
          <div className="text-xs">{t('adminEntry.stats.rate')}</div>
          <strong>{percentText(stats.averageRate)}</strong>
        </div>
        <div>
          <div className="text-xs">{t('adminEntry.stats.entries')}</div>
          <strong>{stats.entries.toLocaleString('en-US')}</strong>
        </div>
      </header>
      <div className="flex flex-wrap items-center gap-2">
        <input
          aria-label={t('adminEntry.search')}
          placeholder={t('adminEntry.search')}
          className="rounded border px-2 py-1"
          value={filter.search}
          onChange={(e) => changeFilter({ search: e.target.value })}
        />
        <select
          aria-label={t('adminEntry.typeFilter')}
          value={filter.type}
          onChange={(e) => changeFilter({ type: e.target.value as EntryFilter['type'] })}
        >
          <option value="all">{t('adminEntry.allTypes')}</option>
          {ENTRY_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(`adminEntry.types.${type}`)}
            </option>
          ))}
        </select>
        <select
          aria-label={t('adminEntry.statusFilter')}
          value={filter.status}
          onChange={(e) => changeFilter({ status: e.target.value as EntryFilter['status'] })}
        >
          {(['all', ...ENTRY_STATUSES] as const).map((status) => (
            <option key={status} value={status}>
              {`${t(`adminEntry.statuses.${status}`)} (${statusCount(status)})`}
            </option>
          ))}
        </select>
        <button type="button" onClick={() => setForm(emptyEntryForm(serviceNumberId))}>
          {t('adminEntry.create')}
        </button>
      </div>
      {error && <p role="alert">{error}</p>}
      <ul className="grid grid-cols-2 gap-2">
        {shown.items.map((reason) => (
          <li key={reason.id} className="flex flex-col gap-1 rounded border p-2">
            <button
              type="button"
              className="text-left font-semibold"
              onClick={() => setDetailId(reason.id)}
            >
              {reason.name}
            </button>
            <Badges reason={reason} />
            <ReasonFacts reason={reason} now={now} />
            {actions(reason)}
          </li>
        ))}
      </ul>
      <div className="flex items-center gap-2 text-xs">
        <span>
          {t('adminEntry.pageInfo', { start: shown.start, end: shown.end, total: shown.total })}
        </span>
        <button type="button" disabled={shown.page <= 1} onClick={() => setPage(shown.page - 1)}>
          {t('adminEntry.previous')}
        </button>
        <button
          type="button"
          disabled={shown.page >= shown.pages}
          onClick={() => setPage(shown.page + 1)}
        >
          {t('adminEntry.next')}
        </button>
      </div>
      {detail && (
        <section aria-label={detail.name} className="flex flex-col gap-2 rounded border p-3">
          <div className="flex items-center justify-between">
            <h3 className="font-semibold">{detail.name}</h3>
            <button type="button" onClick={() => setDetailId(null)}>
              {t('adminEntry.closeDetail')}
            </button>
          </div>
          <Badges reason={detail} />
          <label className="flex items-center gap-2">
            <input
              type="checkbox"
              checked={detail.status === 'active' || detail.status === 'expiring'}
              onChange={() => void toggle(detail)}
            />
            {t('adminEntry.switch')}
          </label>
          <p className="whitespace-pre-wrap">{detail.description}</p>
          <ReasonFacts reason={detail} now={now} />
          {detail.businessId && <p>{t('adminEntry.card.businessId', { id: detail.businessId })}</p>}
          {detail.labelIds.length > 0 && (
            <p className="text-xs">
              {detail.labelIds.slice(0, LABELS_SHOWN).map(labelName).join('、')}
              {detail.labelIds.length > LABELS_SHOWN &&
                ` ${t('adminEntry.card.moreLabels', { count: detail.labelIds.length - LABELS_SHOWN })}`}
            </p>
          )}
          <p className="text-xs">
            {t('adminEntry.card.created', { time: timeText(detail.createTime) })}
            {' · '}
            {t('adminEntry.card.updated', { time: timeText(detail.updateTime) })}
          </p>
          <h4 className="font-semibold">{t('adminEntry.link.title')}</h4>
          <EntryLinkPanel
            reason={detail}
            webchatUrl={list.webchatUrl}
            serviceNumberId={serviceNumberId}
          />
        </section>
      )}
      {form && (
        <EntryReasonForm
          tenantId={tenantId}
          initial={form}
          onClose={() => setForm(null)}
          onSaved={(saved) => {
            setForm(null);
            setList(cachedEntryReasons(tenantId) ?? list);
            setDetailId(saved.id);
          }}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('adminEntry.delete')}
        message={t('adminEntry.deleteConfirm', { name: deleting?.name ?? '' })}
        confirmLabel={t('adminEntry.delete')}
        onClose={() => setDeleting(null)}
        onConfirm={() => deleting && void remove(deleting)}
      />
    </div>
  );
}
