// The entry reason form (new or edit): name, type, notes, business id, labels and validity; a
// refused save keeps what was typed.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '../../ui/TenantPanel';
import { messageOf } from '../adminUi';
import { EntryLabelPicker, useServiceNumberLabels } from './EntryLabelPicker';
import { ENTRY_TYPES, entryFormError, type EntryForm, type EntryReason } from './entryReasonModel';
import { ENTRY_TEXTS, saveEntryReason } from './entryReasonStore';

export function EntryReasonForm(props: {
  tenantId: string;
  initial: EntryForm;
  onSaved(reason: EntryReason): void;
  onClose(): void;
}) {
  const { t } = useTranslation('tenant');
  const [form, setForm] = useState(props.initial);
  const [dated, setDated] = useState(!!props.initial.validTo);
  const [problem, setProblem] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [labels, setLabels] = useServiceNumberLabels(form.serviceNumberId);
  const set = (patch: Partial<EntryForm>) => setForm({ ...form, ...patch });
  const save = async () => {
    const sent = dated ? form : { ...form, validTo: '' };
    const error = entryFormError(sent);
    if (error) {
      setProblem(t(`adminEntry.form.errors.${error}`));
      return;
    }
    setProblem(null);
    setSaving(true);
    try {
      const { saved } = await saveEntryReason(props.tenantId, sent);
      toast.success(t('adminEntry.form.saved'));
      props.onSaved(saved);
    } catch (failure) {
      toast.error(messageOf(failure, ENTRY_TEXTS.saveFailed));
    } finally {
      setSaving(false);
    }
  };
  return (
    <SmallDialog
      open
      title={t(props.initial.id ? 'adminEntry.form.editTitle' : 'adminEntry.form.createTitle')}
      onClose={props.onClose}
    >
      <form
        className="flex max-h-[70vh] flex-col gap-2 overflow-auto text-sm"
        onSubmit={(e) => {
          e.preventDefault();
          void save();
        }}
      >
        <label className="flex flex-col gap-1">
          {t('adminEntry.form.name')}
          <input
            className="rounded border px-2 py-1"
            value={form.name}
            onChange={(e) => set({ name: e.target.value })}
          />
        </label>
        <label className="flex flex-col gap-1">
          {t('adminEntry.form.type')}
          <select
            value={form.type}
            onChange={(e) => set({ type: e.target.value as EntryForm['type'] })}
          >
            <option value="">{t('adminEntry.form.chooseType')}</option>
            {ENTRY_TYPES.map((type) => (
              <option key={type} value={type}>
                {t(`adminEntry.types.${type}`)}
              </option>
            ))}
          </select>
        </label>
        <label className="flex flex-col gap-1">
          {t('adminEntry.form.description')}
          <textarea
            className="rounded border px-2 py-1"
            value={form.description}
            onChange={(e) => set({ description: e.target.value })}
          />
        </label>
        <label className="flex flex-col gap-1">
          {t('adminEntry.form.businessId')}
          <input
            className="rounded border px-2 py-1"
            value={form.businessId}
            onChange={(e) => set({ businessId: e.target.value })}
          />
        </label>
        <EntryLabelPicker
          serviceNumberId={form.serviceNumberId}
          labels={labels}
          onLabels={setLabels}
          value={form.labelIds}
          onChange={(labelIds) => set({ labelIds })}
        />
        <fieldset className="flex flex-col gap-1">
          <legend>{t('adminEntry.form.validity')}</legend>
          <label className="flex items-center gap-1">
            <input type="radio" checked={!dated} onChange={() => setDated(false)} />
            {t('adminEntry.form.permanent')}
          </label>
          <label className="flex items-center gap-1">
            <input type="radio" checked={dated} onChange={() => setDated(true)} />
            {t('adminEntry.form.dated')}
          </label>
          {dated && (
            <>
              <input
                type="date"
                aria-label={t('adminEntry.form.validTo')}
                value={form.validTo}
                onChange={(e) => set({ validTo: e.target.value })}
              />
              <p className="text-xs text-gray-500">{t('adminEntry.form.validityHint')}</p>
            </>
          )}
        </fieldset>
        {problem && (
          <p role="alert" className="text-red-600">
            {problem}
          </p>
        )}
        <div className="flex justify-end gap-2">
          <button type="button" onClick={props.onClose}>
            {t('admin.home.cancel')}
          </button>
          <button type="submit" disabled={saving}>
            {t('adminEntry.form.save')}
          </button>
        </div>
      </form>
    </SmallDialog>
  );
}
