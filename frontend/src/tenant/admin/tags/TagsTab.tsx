// The label management tab: the label cloud, the active label's customers twelve at a time with
// their chat and removal actions, and creating (behind the quota gate), editing and deleting.
import { useCallback, useEffect, useLayoutEffect, useMemo, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { dataClient } from '@/api/dataClient';
import { buildViewPath } from '@/host/views';
import { openCustomerChatRoom } from '@/crm/chatSeam';
import type { TagCloudCustomer, TagCloudTag } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';
import { SmallDialog } from '@/ui/SmallDialog';
import { useTenantStore } from '../../tenantStore';
import { ConfirmDialog } from '../adminUi';
import { FormFooter, QuotaGateStep, TextField } from '../formParts';
import type { QuotaGate } from '../quotaGate';
import { adminScopeOf } from '../serviceNumber';
import type { TabContentProps } from '../tabs';
import {
  activeTagId,
  cloudItemsOf,
  COLLAPSE_AFTER,
  CUSTOMER_WINDOW,
  customerName,
  DEFAULT_TAG_COLOUR,
  filterTagCustomers,
  TAG_LIMIT,
  TAG_PALETTE,
} from './tagCloud';
import {
  cachedTags,
  createTag,
  deleteTag,
  loadTags,
  rememberTags,
  removeCustomerFromTag,
  updateTag,
  type TagDraft,
  type TagWriteOutcome,
} from './tagStore';

const log = createLogger('TagManagement');
/** More than the furthest a label's jitter moves it out of its row. */
const CLOUD_JITTER_PX = 12;

function TagForm(props: {
  title: string;
  initial: TagDraft;
  onSubmit(draft: TagDraft): Promise<TagWriteOutcome>;
  onClose(): void;
  failedText: string;
}) {
  const { t } = useTranslation('tenant');
  const [draft, setDraft] = useState(props.initial);
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const submit = async () => {
    setSaving(true);
    const outcome = await props.onSubmit(draft);
    setSaving(false);
    if (outcome.ok) return;
    setProblem(
      outcome.problem === 'failed'
        ? props.failedText
        : t(`adminTags.problems.${outcome.problem}`, { count: TAG_LIMIT }),
    );
  };
  return (
    <SmallDialog open title={props.title} onClose={props.onClose}>
      <form
        className="flex flex-col gap-2 text-sm"
        onSubmit={(e) => {
          e.preventDefault();
          void submit();
        }}
      >
        <TextField
          label={t('adminTags.form.name')}
          value={draft.name}
          onChange={(next) => setDraft({ ...draft, name: next })}
        />
        <TextField
          label={t('adminTags.form.description')}
          value={draft.description}
          multiline
          onChange={(next) => setDraft({ ...draft, description: next })}
        />
        <fieldset className="flex flex-wrap items-center gap-1">
          <legend>{t('adminTags.form.color')}</legend>
          {TAG_PALETTE.map((color) => (
            <button
              key={color}
              type="button"
              aria-label={color}
              aria-pressed={draft.color === color}
              className="h-5 w-5 rounded-full border"
              style={{ background: color }}
              onClick={() => setDraft({ ...draft, color })}
            />
          ))}
          <input
            type="color"
            aria-label={t('adminTags.form.customColor')}
            value={draft.color}
            onChange={(e) => setDraft({ ...draft, color: e.target.value })}
          />
        </fieldset>
        <FormFooter
          problem={problem}
          submitLabel={t('adminTags.form.save')}
          disabled={saving}
          onCancel={props.onClose}
        />
      </form>
    </SmallDialog>
  );
}

function CustomerWindow(props: {
  tag: TagCloudTag;
  onOpen(customer: TagCloudCustomer, withProfile: boolean): void;
  onRemove(customer: TagCloudCustomer): void;
}) {
  const { t } = useTranslation('tenant');
  const [filter, setFilter] = useState('');
  const [shown, setShown] = useState(CUSTOMER_WINDOW);
  const end = useRef<HTMLLIElement | null>(null);
  const customers = filterTagCustomers(props.tag, filter);
  useEffect(() => setShown(CUSTOMER_WINDOW), [props.tag.id, filter]);
  const more = shown < customers.length;
  useEffect(() => {
    const node = end.current;
    if (!more || !node || typeof IntersectionObserver === 'undefined') return undefined;
    const observer = new IntersectionObserver(
      (entries) => {
        if (entries.some((entry) => entry.isIntersecting)) setShown((n) => n + CUSTOMER_WINDOW);
      },
      { rootMargin: '160px', threshold: 0.1 },
    );
    observer.observe(node);
    return () => observer.disconnect();
  }, [more, shown]);
  const visible = customers.slice(0, shown);
  return (
    <section aria-label={props.tag.name} className="flex flex-col gap-2">
      <input
        aria-label={t('adminTags.customers.filter')}
        placeholder={t('adminTags.customers.filter')}
        className="rounded border px-2 py-1"
        value={filter}
        onChange={(e) => setFilter(e.target.value)}
      />
      <p className="text-xs">
        {t('adminTags.customers.loaded', { loaded: visible.length, total: customers.length })}
      </p>
      <ul className="flex max-h-80 flex-col gap-1 overflow-auto">
        {visible.map((customer) => (
          <li key={customer.id} className="flex items-center gap-2">
            <span className="flex-1">{customerName(customer)}</span>
            <button type="button" onClick={() => props.onOpen(customer, false)}>
              {t('adminTags.customers.openChat')}
            </button>
            <button type="button" onClick={() => props.onOpen(customer, true)}>
              {t('adminTags.customers.openProfile')}
            </button>
            <button type="button" onClick={() => props.onRemove(customer)}>
              {t('adminTags.customers.remove')}
            </button>
          </li>
        ))}
        {more && (
          <li ref={end}>
            <button type="button" onClick={() => setShown((n) => n + CUSTOMER_WINDOW)}>
              {t('adminTags.customers.more')}
            </button>
          </li>
        )}
      </ul>
    </section>
  );
}

export interface TagsTabProps extends TabContentProps {
  quotaGate?: QuotaGate;
}

export function TagsTab({ openTab, mayOpen, quotaGate: Gate }: TagsTabProps) {
  const { t } = useTranslation('tenant');
  const navigate = useNavigate();
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const tenantId = scope?.tenantId ?? '';
  const serviceNumberId = scope?.profile.id ?? '';
  const cached = cachedTags(tenantId);
  const [tags, setTags] = useState<TagCloudTag[]>(cached?.tags ?? []);
  const [activeId, setActiveId] = useState<string | null>(cached?.activeId ?? null);
  const [loaded, setLoaded] = useState(!!cached);
  const [error, setError] = useState<string | null>(null);
  const [expanded, setExpanded] = useState(false);
  const [overflows, setOverflows] = useState(false);
  const [form, setForm] = useState<'create' | 'edit' | null>(null);
  const [gating, setGating] = useState(false);
  const [confirm, setConfirm] = useState<
    { kind: 'delete' } | { kind: 'remove'; customer: TagCloudCustomer } | null
  >(null);
  const cloud = useRef<HTMLDivElement | null>(null);
  const activeRef = useRef(activeId);
  activeRef.current = activeId;

  const load = useCallback(
    (preferred: string | null = null) => {
      setError(null);
      loadTags(tenantId, serviceNumberId)
        .then((snapshot) => {
          const active = activeTagId(snapshot.tags, preferred, activeRef.current);
          setTags(snapshot.tags);
          setActiveId(active);
          setLoaded(true);
          rememberTags(tenantId, { tags: snapshot.tags, activeId: active });
        })
        .catch((failure: unknown) => {
          log.warn('tag cloud failed to load', failure);
          setError(t('adminTags.loadFailed'));
          if (!cachedTags(tenantId)) {
            setTags([]);
            setActiveId(null);
          }
          setLoaded(true);
        });
    },
    [tenantId, serviceNumberId, t],
  );
  useEffect(() => load(), [load]);

  const items = cloudItemsOf(tags);
  useLayoutEffect(() => {
    // measured while collapsed (expanded, the box holds everything); the jitter alone is no overflow
    if (expanded) return;
    const box = cloud.current;
    if (!box || box.clientHeight === 0) setOverflows(tags.length > COLLAPSE_AFTER);
    else setOverflows(box.scrollHeight > box.clientHeight + CLOUD_JITTER_PX);
  }, [tags, expanded]);

  const active = tags.find((tag) => tag.id === activeId) ?? null;
  const openChat = async (customer: TagCloudCustomer, withProfile: boolean) => {
    const name = customerName(customer);
    if (!serviceNumberId) {
      toast.error(t('adminTags.customers.noServiceNumber', { name }));
      return;
    }
    const opened = await openCustomerChatRoom({
      customerId: customer.id,
      chatRoomId: customer.roomId,
      withProfile,
      loadDetail: () => dataClient.crm.getCustomerDetailById(customer.id, {}),
      showInMessages: (roomId) =>
        navigate(
          buildViewPath('messages', { chatRoomId: roomId, expandPanel: withProfile || undefined }),
        ),
    }).catch((failure: unknown) => {
      log.warn('chat room not opened', failure);
      return false;
    });
    if (!opened) toast.error(t('adminTags.customers.noRoom', { name }));
  };
  const confirmed = async () => {
    const current = confirm;
    setConfirm(null);
    if (!current || !active) return;
    if (current.kind === 'delete') {
      if (await deleteTag(active.id)) {
        activeRef.current = null;
        load(null);
      } else toast.error(t('adminTags.deleteFailed'));
      return;
    }
    if (await removeCustomerFromTag(active.id, current.customer.id)) load(active.id);
    else toast.error(t('adminTags.customers.removeFailed'));
  };
  const startCreate = () => {
    if (Gate) setGating(true);
    else {
      log.info('no quota gate in front of labels, opening the form');
      setForm('create');
    }
  };

  if (!loaded) return <p role="status">{t('admin.loading')}</p>;

  return (
    <div className="flex flex-col gap-3 p-4 text-sm">
      <div className="flex items-center justify-between">
        <h3 className="font-semibold">{t('adminTags.count', { count: tags.length })}</h3>
        <button type="button" onClick={startCreate}>
          {t('adminTags.create')}
        </button>
      </div>
      {error && (
        <div role="alert" className="flex items-center gap-2">
          <span>{error}</span>
          <button type="button" onClick={() => load(activeId)}>
            {t('admin.retry')}
          </button>
        </div>
      )}
      <div
        ref={cloud}
        data-testid="tag-cloud"
        className={
          expanded ? 'flex flex-wrap gap-2' : 'flex max-h-40 flex-wrap gap-2 overflow-hidden'
        }
      >
        {items.map((item) => (
          <button
            key={item.tag.id}
            type="button"
            aria-pressed={item.tag.id === activeId}
            onClick={() => setActiveId(item.tag.id)}
            // the line box grows with the label's size: a fixed line height of the text
            // around it would clip the larger labels
            className="leading-tight"
            style={{
              fontSize: `${item.fontSize}px`,
              opacity: item.opacity,
              zIndex: item.zIndex,
              color: item.tag.color || DEFAULT_TAG_COLOUR,
              transform: `translate(${item.shiftX}px, ${item.shiftY}px) rotate(${item.rotate}deg)`,
            }}
          >
            {item.tag.name}
          </button>
        ))}
      </div>
      {overflows && (
        <button type="button" className="self-start" onClick={() => setExpanded(!expanded)}>
          {expanded ? t('adminTags.collapse') : t('adminTags.expand')}
        </button>
      )}
      {active && (
        <>
          <div className="flex items-center gap-2">
            <strong style={{ color: active.color || DEFAULT_TAG_COLOUR }}>{active.name}</strong>
            <button type="button" onClick={() => setForm('edit')}>
              {t('adminTags.edit')}
            </button>
            <button type="button" onClick={() => setConfirm({ kind: 'delete' })}>
              {t('adminTags.delete')}
            </button>
          </div>
          <CustomerWindow
            tag={active}
            onOpen={(customer, withProfile) => void openChat(customer, withProfile)}
            onRemove={(customer) => setConfirm({ kind: 'remove', customer })}
          />
        </>
      )}
      {form === 'create' && (
        <TagForm
          title={t('adminTags.createTitle')}
          initial={{ name: '', description: '', color: DEFAULT_TAG_COLOUR }}
          failedText={t('adminTags.createFailed')}
          onClose={() => setForm(null)}
          onSubmit={async (draft) => {
            const outcome = await createTag(draft, serviceNumberId, tags);
            if (outcome.ok) {
              setForm(null);
              load(outcome.labelId);
            }
            return outcome;
          }}
        />
      )}
      {form === 'edit' && active && (
        <TagForm
          title={t('adminTags.editTitle')}
          initial={{
            name: active.name,
            description: active.description ?? '',
            color: active.color || DEFAULT_TAG_COLOUR,
          }}
          failedText={t('adminTags.updateFailed')}
          onClose={() => setForm(null)}
          onSubmit={async (draft) => {
            const outcome = await updateTag(active.id, draft, tags);
            if (outcome.ok) {
              setForm(null);
              load(active.id);
            }
            return outcome;
          }}
        />
      )}
      {gating && Gate && (
        <QuotaGateStep
          Gate={Gate}
          kind="label"
          overview={null}
          openTab={openTab}
          mayOpen={mayOpen}
          onProceed={() => setForm('create')}
          onDone={() => setGating(false)}
        />
      )}
      <ConfirmDialog
        open={confirm !== null}
        title={confirm?.kind === 'delete' ? t('adminTags.delete') : t('adminTags.customers.remove')}
        message={
          confirm?.kind === 'remove'
            ? t('adminTags.customers.removeConfirm', {
                customerName: customerName(confirm.customer),
                tagName: active?.name ?? '',
              })
            : t('adminTags.deleteConfirm', { tagName: active?.name ?? '' })
        }
        confirmLabel={t('adminTags.confirm')}
        onClose={() => setConfirm(null)}
        onConfirm={() => void confirmed()}
      />
    </div>
  );
}
