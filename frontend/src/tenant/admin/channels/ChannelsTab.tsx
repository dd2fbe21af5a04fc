// The channels tab: the four social channels of the service numbers, their binds and unbinds,
// LINE OA's group sending, and the Meta authorisation of Facebook and Instagram.
import { useCallback, useEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { SmallDialog } from '@/ui/SmallDialog';
import type { PersonalTenantChannelList, TenantChannel } from '../../channelList';
import { useTenantStore } from '../../tenantStore';
import { adminScopeOf, type AdminScope } from '../serviceNumber';
import { tenantAdminApi } from '../tenantNamespace';
import {
  CHANNEL_CARDS,
  cardDisabled,
  channelCounts,
  isMetaChannel,
  type ChannelCard,
  type ChannelKey,
  type MetaChannel,
} from './channelRules';
import { CHANNEL_LOAD_FAILED, loadChannelStates } from './channelStates';
import { MetaBindDialog } from './MetaBindDialog';

const log = createLogger('TenantChannels');
const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

function LineForm({
  onSubmit,
  onCancel,
}: {
  onSubmit(form: { providerId: string; channelId: string; channelSecret: string }): Promise<void>;
  onCancel(): void;
}) {
  const { t } = useTranslation('tenant');
  const [providerId, setProviderId] = useState('');
  const [channelId, setChannelId] = useState('');
  const [channelSecret, setChannelSecret] = useState('');
  const [busy, setBusy] = useState(false);
  const complete = !!providerId.trim() && !!channelId.trim() && !!channelSecret.trim();
  const submit = async () => {
    setBusy(true);
    try {
      await onSubmit({
        providerId: providerId.trim(),
        channelId: channelId.trim(),
        channelSecret: channelSecret.trim(),
      });
    } finally {
      // the secret never outlives the attempt
      setChannelSecret('');
      setBusy(false);
    }
  };
  const field = (label: string, value: string, set: (v: string) => void, secret = false) => (
    <label className="flex flex-col gap-1">
      <span>{label}</span>
      <input
        className="rounded border px-2 py-1"
        type={secret ? 'password' : 'text'}
        autoComplete="off"
        value={value}
        onChange={(e) => set(e.target.value)}
      />
    </label>
  );
  return (
    <form
      className="flex flex-col gap-2"
      onSubmit={(e) => {
        e.preventDefault();
        if (complete && !busy) void submit();
      }}
    >
      {field('Provider ID', providerId, setProviderId)}
      {field('Channel ID', channelId, setChannelId)}
      {field('Channel Secret', channelSecret, setChannelSecret, true)}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="submit" disabled={!complete || busy}>
          {t('admin.channels.bind')}
        </button>
      </div>
    </form>
  );
}

function channelSummary(channel: TenantChannel): string {
  return [channel.name || channel.pageName, channel.botBasicId, channel.channelId]
    .filter(Boolean)
    .join(' · ');
}

type UnbindStep = { key: ChannelKey; warnLineFirst: boolean } | null;

function ChannelsContent({ scope }: { scope: AdminScope }) {
  const { t } = useTranslation('tenant');
  const tenantId = scope.tenantId;
  const list = useTenantStore((state) => state.personalTenantChannelLists[tenantId] ?? null);
  const [failed, setFailed] = useState(false);
  const [loading, setLoading] = useState(false);
  const [form, setForm] = useState<'lineLogin' | 'line' | null>(null);
  const [unbind, setUnbind] = useState<UnbindStep>(null);
  const [meta, setMeta] = useState<MetaChannel | null>(null);
  const [groupConfirm, setGroupConfirm] = useState(false);
  const [busy, setBusy] = useState(false);
  const groupChanging = useRef(false);

  const reload = useCallback(async (): Promise<PersonalTenantChannelList | null> => {
    setLoading(true);
    try {
      const next = await loadChannelStates(tenantId);
      setFailed(false);
      return next;
    } catch (error) {
      toast.error(messageOf(error) || CHANNEL_LOAD_FAILED);
      setFailed(true);
      return null;
    } finally {
      setLoading(false);
    }
  }, [tenantId]);

  useEffect(() => {
    void reload();
  }, [reload]);

  const serviceNumberOf = (key: ChannelKey) =>
    key === 'lineLogin' ? scope.officialServiceNumberId : scope.profile.id;

  const bindLine = async (
    key: 'lineLogin' | 'line',
    fields: { providerId: string; channelId: string; channelSecret: string },
  ) => {
    const api = tenantAdminApi();
    const request = { ...fields, serviceNumberId: serviceNumberOf(key) };
    try {
      const data =
        key === 'lineLogin'
          ? await api.bindLineLoginChannel(request)
          : await api.bindLineChannel(request);
      if (data === false) throw new Error('');
      toast.success(t('admin.channels.bound'));
      setForm(null);
      await reload();
    } catch (error) {
      log.warn('bind failed', { channel: key, message: messageOf(error) });
      toast.error(messageOf(error) || t('admin.channels.bindFailed'));
    }
  };

  const unbindChannel = async (key: ChannelKey): Promise<boolean> => {
    const api = tenantAdminApi();
    const id = serviceNumberOf(key);
    const calls: Record<ChannelKey, () => Promise<unknown>> = {
      lineLogin: () => api.unbindLineLoginChannel(id),
      line: () => api.unbindLineChannel(id),
      facebook: () => api.unbindFacebookChannel(id),
      instagram: () => api.unbindInstagramChannel(id),
    };
    setBusy(true);
    try {
      if ((await calls[key]()) === false) throw new Error('');
      toast.success(t('admin.channels.unbound'));
      await reload();
      return true;
    } catch (error) {
      toast.error(messageOf(error) || t('admin.channels.unbindFailed'));
      return false;
    } finally {
      setBusy(false);
    }
  };

  const confirmUnbind = async () => {
    if (!unbind) return;
    if (unbind.warnLineFirst) {
      // LINE OA goes first; then the confirmation for LINE Login itself
      if (await unbindChannel('line')) setUnbind({ key: 'lineLogin', warnLineFirst: false });
      return;
    }
    await unbindChannel(unbind.key);
    setUnbind(null);
  };

  const changeGroupSend = async (allow: boolean) => {
    if (groupChanging.current) return;
    groupChanging.current = true;
    setGroupConfirm(false);
    try {
      const data = await tenantAdminApi().setLineGroupSendConfig({
        serviceNumberId: scope.profile.id,
        allowLineGroupSend: allow,
      });
      const reloaded = data === false ? null : await loadChannelStates(tenantId);
      if (!reloaded) throw new Error('');
      toast.success(t('admin.channels.groupSendUpdated'));
    } catch {
      toast.error(t('admin.channels.groupSendFailed'));
    } finally {
      groupChanging.current = false;
    }
  };

  const counts = useMemo(() => channelCounts(list), [list]);

  if (!list) {
    if (failed) {
      return (
        <div role="alert" className="flex flex-col gap-2 p-4">
          <p>{CHANNEL_LOAD_FAILED}</p>
          <button type="button" disabled={loading} onClick={() => void reload()}>
            {t('admin.retry')}
          </button>
        </div>
      );
    }
    return <p role="status">{t('admin.loading')}</p>;
  }

  const card = (definition: ChannelCard) => {
    const channel = list[definition.key];
    const disabled = cardDisabled(definition.key, list);
    return (
      <li
        key={definition.key}
        aria-label={definition.title}
        data-bound={channel ? 'true' : 'false'}
        className="flex flex-col gap-2 rounded border p-3"
      >
        <div className="flex items-center justify-between">
          <h4 className="font-semibold">{definition.title}</h4>
          <span>{channel ? t('admin.channels.stateBound') : t('admin.channels.stateUnbound')}</span>
        </div>
        {channel && <p className="text-sm text-gray-600">{channelSummary(channel)}</p>}
        {disabled && <p className="text-sm text-gray-500">{t('admin.channels.lineLoginFirst')}</p>}
        {definition.key === 'line' && channel && (
          <label className="flex items-center gap-2">
            <input
              type="checkbox"
              role="switch"
              checked={channel.allowLineGroupSend === true}
              onChange={(e) =>
                e.target.checked ? setGroupConfirm(true) : void changeGroupSend(false)
              }
            />
            <span>{t('admin.channels.groupSend')}</span>
          </label>
        )}
        {form === definition.key && !channel ? (
          <LineForm
            onSubmit={(fields) => bindLine(definition.key as 'lineLogin' | 'line', fields)}
            onCancel={() => setForm(null)}
          />
        ) : (
          <div className="flex justify-end">
            {channel ? (
              <button
                type="button"
                disabled={busy}
                onClick={() =>
                  setUnbind({
                    key: definition.key,
                    warnLineFirst: definition.key === 'lineLogin' && !!list.line,
                  })
                }
              >
                {t('admin.channels.unbind')}
              </button>
            ) : (
              <button
                type="button"
                disabled={disabled}
                onClick={() =>
                  isMetaChannel(definition.key)
                    ? setMeta(definition.key)
                    : setForm(definition.key as 'lineLogin' | 'line')
                }
              >
                {t('admin.channels.bind')}
              </button>
            )}
          </div>
        )}
      </li>
    );
  };

  const unbindTitle = unbind
    ? (CHANNEL_CARDS.find((entry) => entry.key === unbind.key)?.title ?? '')
    : '';
  return (
    <div className="flex flex-col gap-3 p-4">
      <p role="status" aria-label={t('admin.channels.countsLabel')}>
        {t('admin.channels.counts', counts)}
      </p>
      <ul className="grid grid-cols-1 gap-3 md:grid-cols-2">{CHANNEL_CARDS.map(card)}</ul>
      <SmallDialog
        open={!!unbind}
        title={t('admin.channels.unbind')}
        onClose={() => setUnbind(null)}
      >
        <p>
          {unbind?.warnLineFirst
            ? t('admin.channels.unbindLineFirst')
            : t('admin.channels.confirmUnbind', { name: unbindTitle })}
        </p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setUnbind(null)}>
            {t('admin.home.cancel')}
          </button>
          <button type="button" disabled={busy} onClick={() => void confirmUnbind()}>
            {unbind?.warnLineFirst ? t('admin.channels.unbindLineOa') : t('admin.channels.unbind')}
          </button>
        </div>
      </SmallDialog>
      <SmallDialog
        open={groupConfirm}
        title={t('admin.channels.groupSendConfirmTitle')}
        onClose={() => setGroupConfirm(false)}
      >
        <p>{t('admin.channels.groupSendConfirmBody')}</p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setGroupConfirm(false)}>
            {t('admin.home.cancel')}
          </button>
          <button type="button" onClick={() => void changeGroupSend(true)}>
            {t('admin.channels.groupSendConfirm')}
          </button>
        </div>
      </SmallDialog>
      {meta && (
        <MetaBindDialog
          channel={meta}
          title={CHANNEL_CARDS.find((entry) => entry.key === meta)?.title ?? ''}
          serviceNumberId={scope.profile.id}
          onClose={() => setMeta(null)}
          onBound={() => {
            setMeta(null);
            toast.success(t('admin.channels.bound'));
            void reload();
          }}
        />
      )}
    </div>
  );
}

export function ChannelsTab() {
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  if (!scope) return null;
  return <ChannelsContent scope={scope} />;
}
