// The action of a template button: a link, or an entry reason chosen from the service number's
// reasons (loaded on the first opening) or created inline and chosen at once.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { SmallDialog } from '@/ui/SmallDialog';
import { messageOf } from '../adminUi';
import { EntryTypeSelect, TextField, ValidityFields } from '../formParts';
import {
  entryReasonOf,
  parseDateText,
  SOURCE_TYPES,
  type EntryReason,
  type EntryType,
} from '../entryReasons/entryReasonModel';
import { tenantAdminApi } from '../tenantNamespace';
import type { ButtonAction } from './broadcastForm';
import { registerSessionPart } from '@/session/accountSession';

const log = createLogger('Broadcasts');

let reasonsLoad: Promise<EntryReason[]> | null = null;

/** The entry reasons of the button dialog, loaded once for the page. */
function loadReasons(): Promise<EntryReason[]> {
  reasonsLoad ??= tenantAdminApi()
    .listInboundReasons({ key: '', pageIndex: 0, pageSize: 50 })
    .then((page) =>
      page.items.map(entryReasonOf).filter((reason): reason is EntryReason => reason !== null),
    )
    .catch((error: unknown) => {
      reasonsLoad = null;
      throw error;
    });
  return reasonsLoad;
}

function forgetButtonReasons(): void {
  reasonsLoad = null;
}

registerSessionPart({ name: 'button reasons', ends: ['sign-out'], drop: forgetButtonReasons });

export const resetButtonReasonsForTests = forgetButtonReasons;

function InlineReasonForm(props: {
  serviceNumberId: string;
  onCreated(reason: EntryReason): void;
  onCancel(): void;
}) {
  const { t } = useTranslation('tenant');
  const [name, setName] = useState('');
  const [type, setType] = useState<EntryType | ''>('');
  const [validTo, setValidTo] = useState('');
  const [dated, setDated] = useState(false);
  const [description, setDescription] = useState('');
  const [businessId, setBusinessId] = useState('');
  const [problem, setProblem] = useState<string | null>(null);
  const create = async () => {
    if (!name.trim()) return setProblem(t('adminEntry.form.errors.nameRequired'));
    if (!type) return setProblem(t('adminEntry.form.errors.typeRequired'));
    const validityPeriod = dated ? parseDateText(validTo) : null;
    if (dated && validityPeriod === null)
      return setProblem(t('adminEntry.form.errors.dateInvalid'));
    setProblem(null);
    try {
      const saved = entryReasonOf(
        await tenantAdminApi().saveInboundReason({
          sourceName: name.trim(),
          sourceType: SOURCE_TYPES[type],
          status: true,
          labelIds: [],
          ...(description.trim() ? { description: description.trim() } : {}),
          ...(businessId.trim() ? { businessId: businessId.trim() } : {}),
          ...(validityPeriod !== null ? { validityPeriod } : {}),
          ...(props.serviceNumberId ? { serviceNumberId: props.serviceNumberId } : {}),
        }),
      );
      if (!saved) throw new Error(t('adminBroadcast.buttons.reasonSaveFailed'));
      props.onCreated(saved);
    } catch (error) {
      setProblem(messageOf(error, t('adminBroadcast.buttons.reasonSaveFailed')));
    }
  };
  return (
    <div className="flex flex-col gap-2 rounded border p-2">
      <TextField
        label={t('adminEntry.form.name')}
        value={name}
        onChange={(next) => setName(next)}
      />
      <EntryTypeSelect value={type} onChange={setType} />
      <ValidityFields dated={dated} onDated={setDated} validTo={validTo} onValidTo={setValidTo} />
      <TextField
        label={t('adminEntry.form.description')}
        value={description}
        onChange={(next) => setDescription(next)}
      />
      <TextField
        label={t('adminEntry.form.businessId')}
        value={businessId}
        onChange={(next) => setBusinessId(next)}
      />
      {problem && <p role="alert">{problem}</p>}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={props.onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="button" onClick={() => void create()}>
          {t('adminBroadcast.buttons.createAndChoose')}
        </button>
      </div>
    </div>
  );
}

export function ButtonActionDialog(props: {
  index: number;
  action: ButtonAction;
  serviceNumberId: string;
  onApply(action: ButtonAction): void;
  onClose(): void;
}) {
  const { t } = useTranslation('tenant');
  const [action, setAction] = useState(props.action);
  const [reasons, setReasons] = useState<EntryReason[] | null>(null);
  const [problem, setProblem] = useState<string | null>(null);
  const [creating, setCreating] = useState(false);
  useEffect(() => {
    if (action.type !== 'leadReason' || reasons) return;
    loadReasons()
      .then(setReasons)
      .catch((error: unknown) => {
        log.warn('entry reasons failed to load', error);
        setProblem(t('adminEntry.loadFailed'));
      });
  }, [action.type, reasons, t]);
  const apply = () =>
    props.onApply(
      action.type === 'link'
        ? { type: 'link', url: action.url.trim(), leadReasonId: '', leadReasonName: '' }
        : {
            type: 'leadReason',
            url: '',
            leadReasonId: action.leadReasonId,
            leadReasonName: action.leadReasonName,
          },
    );
  return (
    <SmallDialog
      open
      title={t('adminBroadcast.buttons.dialogTitle', { index: props.index + 1 })}
      onClose={props.onClose}
    >
      <div className="flex flex-col gap-2 text-sm">
        <div className="flex gap-3">
          <label className="flex items-center gap-1">
            <input
              type="radio"
              checked={action.type === 'link'}
              onChange={() => setAction({ ...action, type: 'link' })}
            />
            {t('adminBroadcast.buttons.link')}
          </label>
          <label className="flex items-center gap-1">
            <input
              type="radio"
              checked={action.type === 'leadReason'}
              onChange={() => setAction({ ...action, type: 'leadReason' })}
            />
            {t('adminBroadcast.buttons.leadReason')}
          </label>
        </div>
        {action.type === 'link' ? (
          <TextField
            label={t('adminBroadcast.buttons.url')}
            value={action.url}
            onChange={(next) => setAction({ ...action, url: next })}
          />
        ) : (
          <>
            {problem && <p role="alert">{problem}</p>}
            <ul
              aria-label={t('adminBroadcast.buttons.leadReason')}
              className="max-h-40 overflow-auto"
            >
              {(reasons ?? []).map((reason) => (
                <li key={reason.id}>
                  <button
                    type="button"
                    aria-pressed={action.leadReasonId === reason.id}
                    className={action.leadReasonId === reason.id ? 'bg-sky-100' : ''}
                    onClick={() =>
                      setAction({ ...action, leadReasonId: reason.id, leadReasonName: reason.name })
                    }
                  >
                    {t('adminBroadcast.buttons.reasonOption', {
                      name: reason.name,
                      count: reason.inboundCount,
                    })}
                  </button>
                </li>
              ))}
            </ul>
            {creating ? (
              <InlineReasonForm
                serviceNumberId={props.serviceNumberId}
                onCancel={() => setCreating(false)}
                onCreated={(reason) => {
                  const next = [reason, ...(reasons ?? [])];
                  reasonsLoad = Promise.resolve(next);
                  setReasons(next);
                  setAction({ ...action, leadReasonId: reason.id, leadReasonName: reason.name });
                  setCreating(false);
                }}
              />
            ) : (
              <button type="button" className="self-start" onClick={() => setCreating(true)}>
                {t('adminBroadcast.buttons.newReason')}
              </button>
            )}
          </>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" onClick={props.onClose}>
            {t('admin.home.cancel')}
          </button>
          <button type="button" onClick={apply}>
            {t('adminBroadcast.buttons.apply')}
          </button>
        </div>
      </div>
    </SmallDialog>
  );
}
