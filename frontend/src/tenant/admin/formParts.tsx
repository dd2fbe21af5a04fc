// Form pieces the administration tabs share: a labelled text field, the problem line with the
// cancel and submit buttons, an entry reason's type choice and validity, and the quota gate step
// in front of a create form.
import { useTranslation } from 'react-i18next';
import { ENTRY_TYPES, type EntryType } from './entryReasons/entryReasonModel';
import type { QuotaGate, QuotaGateKind } from './quotaGate';
import type { QuotaOverview } from './quotaOverview';
import type { TabContentProps } from './tabs';

export function TextField(props: {
  label: string;
  value: string;
  multiline?: boolean;
  onChange(next: string): void;
}) {
  const Input = props.multiline ? 'textarea' : 'input';
  return (
    <label className="flex flex-col gap-1">
      {props.label}
      <Input
        className="rounded border px-2 py-1"
        value={props.value}
        onChange={(e) => props.onChange(e.target.value)}
      />
    </label>
  );
}

/** The form's problem (if any) and its buttons; the submit button submits the form. */
export function FormFooter(props: {
  problem?: string | null;
  submitLabel: string;
  disabled?: boolean;
  onCancel(): void;
}) {
  const { t } = useTranslation('tenant');
  return (
    <>
      {props.problem && (
        <p role="alert" className="text-red-600">
          {props.problem}
        </p>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={props.onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="submit" disabled={props.disabled}>
          {props.submitLabel}
        </button>
      </div>
    </>
  );
}

export function EntryTypeSelect(props: {
  value: EntryType | '';
  onChange(next: EntryType | ''): void;
}) {
  const { t } = useTranslation('tenant');
  return (
    <label className="flex flex-col gap-1">
      {t('adminEntry.form.type')}
      <select
        value={props.value}
        onChange={(e) => props.onChange(e.target.value as EntryType | '')}
      >
        <option value="">{t('adminEntry.form.chooseType')}</option>
        {ENTRY_TYPES.map((type) => (
          <option key={type} value={type}>
            {t(`adminEntry.types.${type}`)}
          </option>
        ))}
      </select>
    </label>
  );
}

/** Permanent, or valid until a date (YYYY-MM-DD). */
export function ValidityFields(props: {
  dated: boolean;
  onDated(dated: boolean): void;
  validTo: string;
  onValidTo(next: string): void;
}) {
  const { t } = useTranslation('tenant');
  return (
    <fieldset className="flex flex-col gap-1">
      <legend>{t('adminEntry.form.validity')}</legend>
      <label className="flex items-center gap-1">
        <input type="radio" checked={!props.dated} onChange={() => props.onDated(false)} />
        {t('adminEntry.form.permanent')}
      </label>
      <label className="flex items-center gap-1">
        <input type="radio" checked={props.dated} onChange={() => props.onDated(true)} />
        {t('adminEntry.form.dated')}
      </label>
      {props.dated && (
        <>
          <input
            type="date"
            aria-label={t('adminEntry.form.validTo')}
            value={props.validTo}
            onChange={(e) => props.onValidTo(e.target.value)}
          />
          <p className="text-xs text-gray-500">{t('adminEntry.form.validityHint')}</p>
        </>
      )}
    </fieldset>
  );
}

/** The quota gate in front of a create form, with the panel's quota tab behind its offer. */
export function QuotaGateStep(
  props: Pick<TabContentProps, 'openTab' | 'mayOpen'> & {
    Gate: QuotaGate;
    kind: QuotaGateKind;
    overview: QuotaOverview | null;
    onProceed(): void;
    onDone(): void;
  },
) {
  const { Gate } = props;
  return (
    <Gate
      kind={props.kind}
      overview={props.overview}
      canOpenQuota={props.mayOpen?.('quota') ?? false}
      openQuota={() => {
        props.onDone();
        props.openTab('quota');
      }}
      proceed={() => {
        props.onDone();
        props.onProceed();
      }}
      cancel={props.onDone}
    />
  );
}
