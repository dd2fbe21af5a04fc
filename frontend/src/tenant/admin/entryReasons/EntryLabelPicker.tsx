// The labels of an entry reason: the service number's labels to choose from, and a new name
// typed in creates the label through the customer directory.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { dataClient } from '@/api/dataClient';
import type { CrmLabel } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';

const log = createLogger('EntryReasons');

export function useServiceNumberLabels(serviceNumberId: string) {
  const [labels, setLabels] = useState<CrmLabel[]>([]);
  useEffect(() => {
    let live = true;
    dataClient.crm
      .listAvailableLabels({ serviceNumberId })
      .then((found) => live && setLabels(found))
      .catch((error: unknown) => log.warn('labels failed to load', error));
    return () => {
      live = false;
    };
  }, [serviceNumberId]);
  return [labels, setLabels] as const;
}

export function EntryLabelPicker(props: {
  serviceNumberId: string;
  labels: CrmLabel[];
  onLabels(labels: CrmLabel[]): void;
  value: string[];
  onChange(ids: string[]): void;
}) {
  const { t } = useTranslation('tenant');
  const [name, setName] = useState('');
  const toggle = (id: string) =>
    props.onChange(
      props.value.includes(id) ? props.value.filter((item) => item !== id) : [...props.value, id],
    );
  const create = async () => {
    const wanted = name.trim();
    if (!wanted) return;
    const existing = props.labels.find(
      (label) => label.name.trim().toLowerCase() === wanted.toLowerCase(),
    );
    if (existing) {
      if (!props.value.includes(existing.id)) props.onChange([...props.value, existing.id]);
      setName('');
      return;
    }
    try {
      const created = await dataClient.crm.createLabel({
        name: wanted,
        serviceNumberId: props.serviceNumberId,
      });
      if (!created) throw new Error('label not created');
      props.onLabels([...props.labels, created]);
      props.onChange([...props.value, created.id]);
      setName('');
      toast.success(t('adminEntry.form.labelCreated'));
    } catch (error) {
      log.warn('label not created', error);
      toast.error(t('adminEntry.form.labelCreateFailed'));
    }
  };
  return (
    <fieldset className="flex flex-col gap-1">
      <legend>{t('adminEntry.form.labels')}</legend>
      <div className="flex flex-wrap gap-2">
        {props.labels.map((label) => (
          <label key={label.id} className="flex items-center gap-1">
            <input
              type="checkbox"
              checked={props.value.includes(label.id)}
              onChange={() => toggle(label.id)}
            />
            {label.name}
          </label>
        ))}
      </div>
      <div className="flex gap-2">
        <input
          aria-label={t('adminEntry.form.newLabel')}
          className="flex-1 rounded border px-2 py-1"
          value={name}
          onChange={(e) => setName(e.target.value)}
        />
        <button type="button" onClick={() => void create()} disabled={!name.trim()}>
          {t('adminEntry.form.addLabel')}
        </button>
      </div>
    </fieldset>
  );
}
