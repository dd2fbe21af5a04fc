// The customer profile: header with remark, favourite, VIP and "發消息"; tabs for the details,
// the tasks, the host's extra tabs and the mini-app tabs; the remark dialog, notes, the staged
// tag editor and the contact details. Anonymous contacts have no tasks tab and no labels, and
// their actions do nothing.
import { useCallback, useEffect, useState, type ReactNode } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { subscribeClientChanges } from '../clientChanges';
import type { CrmRepository } from '../crmNamespace';
import type { CrmClient, CrmCustomer, CrmCustomerDetail, CrmLabel } from '../crmTypes';
import { avatarOf, nameOrUnnamed } from '../crmValues';
import { applyTagEdits } from '../tagEdits';
import { CustomerAvatar } from './CustomerCard';

const log = createLogger('CustomerProfile');

export interface ProfileTab {
  id: string;
  label: string;
  content: ReactNode;
}

export interface EntryReason {
  type: 'qrcode' | 'product' | 'activity' | 'signature' | 'support' | 'pricing' | 'custom';
  text: string;
}

export interface EntryRecord {
  id: string;
  at: number;
  reasons: EntryReason[];
}

export interface CustomerProfilePanelProps {
  crm: CrmRepository;
  customerId: string;
  client?: CrmClient | null;
  isFavorite?: boolean;
  onToggleFavorite?(): void;
  onToggleVip?(): void;
  onSendMessage?(): void;
  /** The tasks tab's content (the task list of this customer). */
  tasks?: ReactNode;
  extraTabs?: ProfileTab[];
  miniAppTabs?: ProfileTab[];
  requestedTab?: string;
  entryRecords?: EntryRecord[];
  /** The customer's business cards, given the customer's account (not for anonymous contacts). */
  businessCards?(customer: { accountId: string | null }): ReactNode;
}

export const isAnonymousContact = (contactType: string | null | undefined) =>
  (contactType ?? '').trim().toLowerCase() === 'anonymous';

const MAX_REASONS = 5;

function RemarkDialog({
  detail,
  initial,
  onSave,
  onClose,
}: {
  detail: CrmCustomerDetail | null;
  initial: string;
  onSave(alias: string): Promise<void>;
  onClose(): void;
}) {
  const { t } = useTranslation('crm');
  const [value, setValue] = useState(initial);
  const [error, setError] = useState<string | null>(null);
  const scopes = (detail?.scopes ?? []).filter((scope) => scope.name?.trim());
  return (
    <div role="dialog" aria-label={t('profile.remarkDialog.title')} className="rounded border p-3">
      <input
        className="w-full rounded border px-2 py-1 text-sm"
        value={value}
        placeholder={t('profile.remarkDialog.placeholder')}
        onChange={(event) => setValue(event.target.value)}
      />
      {scopes.length > 0 && (
        <div className="mt-2 flex flex-wrap gap-1">
          {scopes.map((scope, index) => (
            <button
              key={scope.id ?? index}
              type="button"
              className="rounded bg-slate-100 px-2 text-xs"
              onClick={() => setValue(scope.name ?? '')}
            >
              {scope.channel ? `${scope.channel}: ` : ''}
              {scope.name}
            </button>
          ))}
        </div>
      )}
      {error && <p className="mt-1 text-xs text-red-600">{error}</p>}
      <div className="mt-2 flex justify-end gap-2">
        <button type="button" className="text-sm" onClick={onClose}>
          {t('profile.cancel')}
        </button>
        <button
          type="button"
          className="text-sm text-sky-700"
          onClick={() => {
            if (!value.trim()) {
              setError(t('profile.remarkDialog.empty'));
              return;
            }
            void onSave(value.trim());
          }}
        >
          {t('profile.save')}
        </button>
      </div>
    </div>
  );
}

function TagEditor({
  crm,
  customerId,
  labels,
  onSaved,
}: {
  crm: CrmRepository;
  customerId: string;
  labels: CrmLabel[];
  onSaved(): void;
}) {
  const { t } = useTranslation('crm');
  const [staged, setStaged] = useState<string[] | null>(null);
  const [draft, setDraft] = useState('');
  if (staged === null) {
    return (
      <div className="flex flex-wrap items-center gap-1" data-testid="customer-tags">
        {labels.length === 0 && (
          <span className="text-xs text-slate-400">{t('profile.tags.empty')}</span>
        )}
        {labels.map((label) => (
          <span
            key={label.id}
            className="rounded px-2 text-xs text-white"
            style={{ backgroundColor: label.color ?? undefined }}
          >
            {label.name}
          </span>
        ))}
        <button
          type="button"
          className="text-xs text-sky-700"
          onClick={() => setStaged(labels.map((label) => label.name))}
        >
          {t('profile.tags.edit')}
        </button>
      </div>
    );
  }
  const add = () => {
    const name = draft.trim();
    if (name && !staged.some((item) => item.trim().toLowerCase() === name.toLowerCase())) {
      setStaged([...staged, name]);
    }
    setDraft('');
  };
  const save = async () => {
    const outcome = await applyTagEdits(crm, { contactId: customerId, current: labels, staged });
    if (outcome.kind === 'tenantLimitReached') {
      window.alert(t('profile.tags.tenantLimitReached', { count: outcome.count }));
      return;
    }
    if (outcome.kind === 'usageLimitReached') {
      window.alert(
        t('profile.tags.usageLimitReached', { name: outcome.name, count: outcome.count }),
      );
      return;
    }
    if (outcome.kind === 'saved') {
      setStaged(null);
      onSaved();
    }
  };
  return (
    <div className="space-y-2" data-testid="tag-editor">
      <div className="flex flex-wrap gap-1">
        {staged.map((name) => (
          <span key={name} className="flex items-center gap-1 rounded bg-slate-100 px-2 text-xs">
            {name}
            <button
              type="button"
              aria-label={t('profile.tags.remove', { name })}
              onClick={() => setStaged(staged.filter((item) => item !== name))}
            >
              ×
            </button>
          </span>
        ))}
      </div>
      <div className="flex gap-1">
        <input
          className="flex-1 rounded border px-2 py-1 text-xs"
          value={draft}
          placeholder={t('profile.tags.placeholder')}
          onChange={(event) => setDraft(event.target.value)}
          onKeyDown={(event) => {
            if (event.key === 'Enter') add();
          }}
        />
        <button type="button" className="text-xs" onClick={add}>
          {t('profile.tags.add')}
        </button>
      </div>
      <div className="flex justify-end gap-2">
        <button type="button" className="text-xs" onClick={() => setStaged(null)}>
          {t('profile.cancel')}
        </button>
        <button type="button" className="text-xs text-sky-700" onClick={() => void save()}>
          {t('profile.save')}
        </button>
      </div>
    </div>
  );
}

export function CustomerProfilePanel(props: CustomerProfilePanelProps) {
  const { crm, customerId, client } = props;
  const { t } = useTranslation('crm');
  const [customer, setCustomer] = useState<CrmCustomer | null>(null);
  const [detail, setDetail] = useState<CrmCustomerDetail | null>(null);
  const [labels, setLabels] = useState<CrmLabel[]>([]);
  const [remarkOpen, setRemarkOpen] = useState(false);
  const [notes, setNotes] = useState('');
  const [scopeAvatar, setScopeAvatar] = useState<string | null>(null);

  const contactType = detail?.contactType ?? customer?.contactType ?? null;
  const anonymous = isAnonymousContact(contactType);

  const tabs: ProfileTab[] = [
    { id: 'details', label: t('profile.tabs.details'), content: null },
    ...(anonymous ? [] : [{ id: 'tasks', label: t('profile.tabs.tasks'), content: props.tasks }]),
    ...(props.extraTabs ?? []).map((tab) => ({ ...tab, id: `extra:${tab.id}` })),
    ...(props.miniAppTabs ?? []).map((tab) => ({ ...tab, id: `pexo:${tab.id}` })),
  ];
  const requested = tabs.find((tab) => tab.id === props.requestedTab)?.id;
  const [activeTab, setActiveTab] = useState(requested ?? 'details');
  useEffect(() => {
    if (requested) setActiveTab(requested);
  }, [requested]);

  const loadLocal = useCallback(async () => {
    const [nextCustomer, nextLabels] = await Promise.all([
      crm.getCustomerById(customerId),
      crm.listCustomerLabels(customerId),
    ]);
    return { nextCustomer, nextLabels };
  }, [crm, customerId]);

  useEffect(() => {
    let live = true;
    const reload = () =>
      loadLocal()
        .then(({ nextCustomer, nextLabels }) => {
          if (!live) return;
          setCustomer(nextCustomer);
          setLabels(nextLabels);
          setNotes(nextCustomer?.notes ?? '');
        })
        .catch((error: unknown) => log.warn('profile failed to load', error));
    void reload();
    crm
      .getCustomerDetailById(customerId, {})
      .then((next) => {
        if (live) setDetail(next);
      })
      .catch((error: unknown) => log.warn('customer detail failed', error));
    const stop = subscribeClientChanges(() => void reload());
    return () => {
      live = false;
      stop();
    };
  }, [crm, customerId, loadLocal]);

  const name = nameOrUnnamed(detail?.name ?? customer?.name ?? client?.name);
  const remark = (client?.alias ?? customer?.remarkName ?? detail?.alias ?? '').trim();
  const avatar = scopeAvatar ?? avatarOf(detail?.avatarId) ?? customer?.avatar ?? null;

  const saveRemark = async (alias: string) => {
    const ok = await crm.updateTenantContact({ id: customerId, alias });
    if (!ok) {
      toast.error(t('profile.remarkDialog.failed'));
      return;
    }
    setRemarkOpen(false);
  };
  const saveNotes = async () => {
    const ok = await crm.updateTenantContact({ id: customerId, description: notes.trim() });
    if (!ok) toast.error(t('profile.notes.failed'));
  };
  const inert = (action?: () => void) => () => {
    if (!anonymous) action?.();
  };

  return (
    <section className="flex h-full flex-col" aria-label={t('profile.title')}>
      <header className="flex flex-col gap-2 border-b p-3">
        <div className="flex min-w-0 items-center gap-3">
          <CustomerAvatar name={name} avatar={avatar} id={customerId} size={48} />
          <div className="min-w-0 flex-1">
            <div className="truncate font-medium" data-testid="profile-name">
              {name}
            </div>
            <button
              type="button"
              className="max-w-full truncate text-xs text-slate-500"
              onClick={inert(() => setRemarkOpen(true))}
            >
              {remark ? t('profile.remark', { name: remark }) : t('profile.setRemark')}
            </button>
          </div>
        </div>
        {/* the actions have a row of their own: the name keeps the header's width */}
        <div className="flex flex-wrap gap-2" data-testid="profile-actions">
          <button
            type="button"
            className="rounded border px-2 py-0.5 text-sm hover:bg-slate-50 aria-pressed:border-amber-400 aria-pressed:text-amber-700"
            aria-pressed={props.isFavorite === true}
            onClick={inert(props.onToggleFavorite)}
          >
            {props.isFavorite ? t('card.unfavorite') : t('card.favorite')}
          </button>
          <button
            type="button"
            className="rounded border px-2 py-0.5 text-sm hover:bg-slate-50 aria-pressed:border-amber-400 aria-pressed:text-amber-700"
            aria-pressed={client?.isVIP === true}
            onClick={inert(props.onToggleVip)}
          >
            {client?.isVIP ? t('card.unmarkVip') : t('card.markVip')}
          </button>
          <button
            type="button"
            className="rounded border border-sky-600 px-2 py-0.5 text-sm text-sky-700 hover:bg-sky-50"
            onClick={props.onSendMessage}
          >
            {t('profile.sendMessage')}
          </button>
        </div>
      </header>
      {remarkOpen && (
        <RemarkDialog
          detail={detail}
          initial={remark}
          onSave={saveRemark}
          onClose={() => setRemarkOpen(false)}
        />
      )}
      <div role="tablist" className="flex gap-3 border-b px-3 text-sm">
        {tabs.map((tab) => (
          <button
            key={tab.id}
            type="button"
            role="tab"
            aria-selected={activeTab === tab.id}
            className={activeTab === tab.id ? 'border-b-2 border-sky-600 py-1' : 'py-1'}
            onClick={() => setActiveTab(tab.id)}
          >
            {tab.label}
          </button>
        ))}
      </div>
      <div role="tabpanel" className="flex-1 space-y-4 overflow-y-auto p-3 text-sm">
        {activeTab === 'details' ? (
          <>
            {(detail?.scopes ?? []).length > 0 && (
              <div className="flex gap-1">
                {detail!.scopes.map((scope, index) => (
                  <button
                    key={scope.id ?? index}
                    type="button"
                    className="rounded bg-slate-100 px-2 text-xs"
                    onClick={() => setScopeAvatar(avatarOf(scope.avatarId))}
                  >
                    {scope.channel ?? scope.name}
                  </button>
                ))}
              </div>
            )}
            <div>
              <h3 className="font-medium">{t('profile.notes.title')}</h3>
              <textarea
                className="mt-1 w-full rounded border p-1 text-sm"
                value={notes}
                placeholder={t('profile.notes.placeholder')}
                readOnly={anonymous}
                onChange={(event) => setNotes(event.target.value)}
              />
              {!anonymous && (
                <button
                  type="button"
                  className="text-xs text-sky-700"
                  onClick={() => void saveNotes()}
                >
                  {t('profile.save')}
                </button>
              )}
            </div>
            {!anonymous && (
              <div>
                <h3 className="font-medium">{t('profile.tags.title')}</h3>
                <TagEditor
                  crm={crm}
                  customerId={customerId}
                  labels={labels}
                  onSaved={() => {
                    void crm.listCustomerLabels(customerId).then(setLabels);
                  }}
                />
              </div>
            )}
            <div>
              <h3 className="font-medium">{t('profile.contact.title')}</h3>
              <dl className="grid grid-cols-[6rem_1fr] gap-1 text-xs">
                <dt>{t('profile.contact.channel')}</dt>
                <dd>{customer?.source ?? detail?.channel ?? '-'}</dd>
                <dt>{t('profile.contact.phone')}</dt>
                <dd>{detail?.phone ?? customer?.phone ?? '-'}</dd>
                <dt>{t('profile.contact.email')}</dt>
                <dd>{detail?.email ?? customer?.email ?? '-'}</dd>
                <dt>{t('profile.contact.company')}</dt>
                <dd>{detail?.company ?? customer?.company ?? '-'}</dd>
              </dl>
            </div>
            {props.entryRecords && props.entryRecords.length > 0 && (
              <EntryReasons records={props.entryRecords} />
            )}
            {props.businessCards && !anonymous && detail && (
              <div>
                <h3 className="font-medium">{t('profile.businessCards.title')}</h3>
                {props.businessCards({ accountId: detail.accountId })}
              </div>
            )}
          </>
        ) : (
          tabs.find((tab) => tab.id === activeTab)?.content
        )}
      </div>
    </section>
  );
}

function EntryReasons({ records }: { records: EntryRecord[] }) {
  const { t } = useTranslation('crm');
  const latest = [...records].sort((a, b) => b.at - a.at)[0]!;
  return (
    <div>
      <h3 className="font-medium">{t('profile.entryReasons.title')}</h3>
      <ul className="text-xs">
        {latest.reasons.slice(0, MAX_REASONS).map((reason, index) => (
          <li key={index}>
            {t(`profile.entryReasons.types.${reason.type}`)}: {reason.text}
          </li>
        ))}
      </ul>
    </div>
  );
}
