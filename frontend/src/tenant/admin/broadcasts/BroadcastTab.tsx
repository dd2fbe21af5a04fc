// The broadcast tab: the service number's broadcasts as cards, a broadcast's detail, and the
// create (behind the quota gate) and edit forms.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '../../tenantStore';
import { ConfirmDialog, ErrorCard, messageOf } from '../adminUi';
import { QuotaGateStep } from '../formParts';
import type { QuotaGate } from '../quotaGate';
import { adminScopeOf } from '../serviceNumber';
import type { TabContentProps } from '../tabs';
import { BroadcastFormView } from './BroadcastFormView';
import { BroadcastPreview } from './BroadcastPreview';
import {
  emptyBroadcastForm,
  estimateRecipients,
  formOfRecord,
  type BroadcastForm,
} from './broadcastForm';
import {
  broadcastEditable,
  broadcastStatusOf,
  cardTimeOf,
  channelNameOf,
  deliveryFiguresOf,
  minuteText,
  type BroadcastRecord,
} from './broadcastRecord';
import {
  BROADCAST_TEXTS,
  broadcastCacheKey,
  broadcastDetail,
  cachedBroadcasts,
  loadBroadcastTab,
  reloadBroadcastList,
  removeBroadcast,
  updateBroadcastCache,
  type BroadcastData,
} from './broadcastStore';

const log = createLogger('Broadcasts');

type View =
  | { kind: 'list' }
  | { kind: 'detail'; id: string }
  | { kind: 'create' }
  | { kind: 'edit'; form: BroadcastForm };

const firstText = (record: BroadcastRecord): string => {
  const item = record.content.find((entry) => entry.type.toLowerCase() === 'text');
  if (!item) return '';
  try {
    const parsed: unknown = JSON.parse(item.content);
    return parsed && typeof parsed === 'object'
      ? String((parsed as { text?: unknown }).text ?? '')
      : '';
  } catch {
    return item.content;
  }
};

export interface BroadcastTabProps extends TabContentProps {
  quotaGate?: QuotaGate;
}

export function BroadcastTab({ openTab, mayOpen, quotaGate: Gate }: BroadcastTabProps) {
  const { t } = useTranslation('tenant');
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const tenantId = scope?.tenantId ?? '';
  const serviceNumberId = scope?.profile.id ?? '';
  const key = broadcastCacheKey(tenantId, serviceNumberId);
  const [data, setData] = useState<BroadcastData | null>(() => cachedBroadcasts(key) ?? null);
  const [error, setError] = useState<string | null>(null);
  const [view, setView] = useState<View>({ kind: 'list' });
  const [gating, setGating] = useState(false);
  const [deleting, setDeleting] = useState<BroadcastRecord | null>(null);
  const [selected, setSelected] = useState<string | null>(null);

  const load = useCallback(() => {
    setError(null);
    loadBroadcastTab(tenantId, serviceNumberId)
      .then(setData)
      .catch((failure: unknown) => {
        setError(messageOf(failure, BROADCAST_TEXTS.loadFailed));
        if (!cachedBroadcasts(key)) setData({ broadcasts: [], labels: [], vip: null, quota: null });
      });
  }, [tenantId, serviceNumberId, key]);
  useEffect(() => {
    load();
  }, [load]);

  if (error && !data) return <ErrorCard message={error} onRetry={load} />;
  if (!data) return <p role="status">{t('admin.loading')}</p>;

  const replace = (record: BroadcastRecord) => {
    const broadcasts = data.broadcasts.map((item) => (item.id === record.id ? record : item));
    setData({ ...data, broadcasts });
    updateBroadcastCache(key, { broadcasts });
  };
  const openDetail = (id: string) => {
    setView({ kind: 'detail', id });
    broadcastDetail(id)
      .then(replace)
      .catch((failure: unknown) => toast.error(messageOf(failure, BROADCAST_TEXTS.detailFailed)));
  };
  const openEdit = (record: BroadcastRecord) => {
    broadcastDetail(record.id)
      .then((fresh) => {
        replace(fresh);
        setView({ kind: 'edit', form: formOfRecord(fresh, Date.now()) });
      })
      .catch((failure: unknown) => toast.error(messageOf(failure, BROADCAST_TEXTS.detailFailed)));
  };
  const startCreate = () => {
    if (Gate) setGating(true);
    else {
      log.info('no quota gate in front of broadcasts, opening the form');
      setView({ kind: 'create' });
    }
  };
  const remove = async (record: BroadcastRecord) => {
    setDeleting(null);
    try {
      await removeBroadcast(record.id);
      const broadcasts = data.broadcasts.filter((item) => item.id !== record.id);
      setData({ ...data, broadcasts });
      updateBroadcastCache(key, { broadcasts });
      setView({ kind: 'list' });
    } catch (failure) {
      toast.error(messageOf(failure, BROADCAST_TEXTS.deleteFailed));
    }
  };
  const saved = async (record: BroadcastRecord, created: boolean) => {
    setView({ kind: 'list' });
    if (!created) {
      const previous = data.broadcasts.find((item) => item.id === record.id);
      replace({
        ...record,
        status: previous?.status ?? record.status,
        createTime: previous?.createTime,
      });
      return;
    }
    setSelected(record.id);
    try {
      const broadcasts = await reloadBroadcastList(serviceNumberId);
      setData((current) => (current ? { ...current, broadcasts } : current));
      updateBroadcastCache(key, { broadcasts });
      document.querySelector('[data-broadcast-list]')?.scrollTo?.({ top: 0 });
    } catch (failure) {
      log.warn('broadcast list failed to reload', failure);
    }
  };

  const now = Date.now();
  const labelName = (id: string) => data.labels.find((label) => label.id === id)?.name ?? id;
  const figuresOf = (record: BroadcastRecord) =>
    deliveryFiguresOf(record, estimateRecipients(record.labelIds, record.matchLogic, data.labels));

  if (view.kind === 'create' || view.kind === 'edit') {
    const initial = view.kind === 'edit' ? view.form : emptyBroadcastForm();
    return (
      <div className="p-4 text-sm">
        <BroadcastFormView
          initial={initial}
          labels={data.labels}
          vipLabelId={data.vip?.labelId ?? null}
          serviceNumberId={serviceNumberId}
          onCancel={() => setView({ kind: 'list' })}
          onSaved={(record, created) => void saved(record, created)}
        />
      </div>
    );
  }

  const detail =
    view.kind === 'detail' ? data.broadcasts.find((item) => item.id === view.id) : undefined;
  const card = (record: BroadcastRecord) => {
    const figures = figuresOf(record);
    const time = cardTimeOf(record);
    return (
      <li
        key={record.id}
        aria-current={selected === record.id || undefined}
        className="flex flex-col gap-1 rounded border p-2"
      >
        <div className="flex items-center justify-between">
          <strong>{record.name}</strong>
          <span>{t(`adminBroadcast.status.${broadcastStatusOf(record, now)}`)}</span>
        </div>
        <p className="text-xs">{record.remark || firstText(record)}</p>
        <p className="text-xs">
          {t('adminBroadcast.card.figures', {
            recipients: figures.recipients,
            success: figures.success,
            failed: figures.failed,
          })}
        </p>
        <p className="text-xs">
          {channelNameOf(record.channel) ?? t('adminBroadcast.card.defaultChannel')}
          {' · '}
          {record.labelIds.map(labelName).join('、')}
          {' · '}
          {time === null ? t('adminBroadcast.form.sendNow') : minuteText(time)}
        </p>
        <div className="flex gap-2 text-xs">
          {broadcastEditable(record) ? (
            <>
              <button type="button" onClick={() => openEdit(record)}>
                {t('adminBroadcast.card.edit')}
              </button>
              <button type="button" onClick={() => setDeleting(record)}>
                {t('adminBroadcast.card.delete')}
              </button>
            </>
          ) : (
            <button type="button" onClick={() => openDetail(record.id)}>
              {t('adminBroadcast.card.view')}
            </button>
          )}
        </div>
      </li>
    );
  };

  return (
    <div className="flex flex-col gap-3 p-4 text-sm">
      {error && <p role="alert">{error}</p>}
      <div className="flex justify-between">
        <h3 className="font-semibold">{t('adminBroadcast.title')}</h3>
        <button type="button" onClick={startCreate}>
          {t('adminBroadcast.create')}
        </button>
      </div>
      {detail ? (
        <section aria-label={detail.name} className="flex flex-col gap-2 rounded border p-3">
          <div className="flex justify-between">
            <strong>{detail.name}</strong>
            <button type="button" onClick={() => setView({ kind: 'list' })}>
              {t('adminBroadcast.back')}
            </button>
          </div>
          <p className="text-xs">{t(`adminBroadcast.status.${broadcastStatusOf(detail, now)}`)}</p>
          <p className="text-xs">
            {t('adminBroadcast.card.detailFigures', { ...figuresOf(detail) })}
          </p>
          <BroadcastPreview content={detail.content} />
        </section>
      ) : (
        <ul data-broadcast-list className="flex max-h-[60vh] flex-col gap-2 overflow-auto">
          {data.broadcasts.length === 0 && <li>{t('adminBroadcast.empty')}</li>}
          {data.broadcasts.map(card)}
        </ul>
      )}
      {gating && Gate && (
        <QuotaGateStep
          Gate={Gate}
          kind="broadcast"
          overview={data.quota}
          openTab={openTab}
          mayOpen={mayOpen}
          onProceed={() => setView({ kind: 'create' })}
          onDone={() => setGating(false)}
        />
      )}
      <ConfirmDialog
        open={deleting !== null}
        title={t('adminBroadcast.card.delete')}
        message={t('adminBroadcast.deleteConfirm')}
        confirmLabel={t('adminBroadcast.card.delete')}
        onClose={() => setDeleting(null)}
        onConfirm={() => deleting && void remove(deleting)}
      />
    </div>
  );
}
