// The entry reason form (new or edit): name, type, notes, business id, labels and validity; a
// refused save keeps what was typed.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import { messageOf } from '../adminUi';
import { EntryTypeSelect, FormFooter, TextField, ValidityFields } from '../formParts';
import { EntryLabelPicker, useServiceNumberLabels } from './EntryLabelPicker';
import { entryFormError, type EntryForm, type EntryReason } from './entryReasonModel';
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
        <TextField
          label={t('adminEntry.form.name')}
          value={form.name}
          onChange={(next) => set({ name: next })}
        />
        <EntryTypeSelect value={form.type} onChange={(type) => set({ type })} />
        <TextField
          label={t('adminEntry.form.description')}
          value={form.description}
          multiline
          onChange={(next) => set({ description: next })}
        />
        <TextField
          label={t('adminEntry.form.businessId')}
          value={form.businessId}
          onChange={(next) => set({ businessId: next })}
        />
        <EntryLabelPicker
          serviceNumberId={form.serviceNumberId}
          labels={labels}
          onLabels={setLabels}
          value={form.labelIds}
          onChange={(labelIds) => set({ labelIds })}
        />
        <ValidityFields
          dated={dated}
          onDated={setDated}
          validTo={form.validTo}
          onValidTo={(validTo) => set({ validTo })}
        />
        <FormFooter
          problem={problem}
          submitLabel={t('adminEntry.form.save')}
          disabled={saving}
          onCancel={props.onClose}
        />
      </form>
    </SmallDialog>
  );
}
