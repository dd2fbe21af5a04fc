// "更新安裝配置": the webhook address and the events an installed app receives.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { SmallDialog } from '@/ui/SmallDialog';
import { eventChoicesOf, normaliseEvents, type IntegrationApp } from '../integrationAppModel';

export function ManageDialog({
  app,
  saving,
  onSave,
  onClose,
}: {
  app: IntegrationApp;
  saving: boolean;
  onSave(input: { integrationId: string; webhookUrl: string; subscribedEvents: string[] }): void;
  onClose(): void;
}) {
  const { t } = useTranslation('integration');
  const [webhookUrl, setWebhookUrl] = useState(app.installation?.webhookUrl?.trim() ?? '');
  const [chosen, setChosen] = useState<string[]>(() =>
    normaliseEvents(app.installation?.subscribedEvents ?? []),
  );
  const choices = eventChoicesOf(app);
  const integrationId = app.installation?.integrationId ?? '';
  const canSave = webhookUrl.trim() !== '' && chosen.length > 0 && integrationId !== '' && !saving;
  const toggle = (event: string) =>
    setChosen((current) =>
      current.includes(event) ? current.filter((e) => e !== event) : [...current, event],
    );

  return (
    <SmallDialog open title={t('apps.manageTitle')} onClose={onClose}>
      <form
        aria-label={t('apps.manageTitle')}
        className="flex max-h-[70vh] flex-col gap-3 overflow-y-auto"
        onSubmit={(event) => {
          event.preventDefault();
          if (canSave)
            onSave({ integrationId, webhookUrl: webhookUrl.trim(), subscribedEvents: chosen });
        }}
      >
        <label className="flex flex-col gap-1 text-sm">
          {t('apps.webhookUrl')}
          <input
            type="url"
            value={webhookUrl}
            onChange={(event) => setWebhookUrl(event.target.value)}
            className="rounded border px-2 py-1"
          />
        </label>
        <fieldset className="flex flex-col gap-1 text-sm">
          <legend className="mb-1">{t('apps.events')}</legend>
          <ul aria-label={t('apps.events')} className="flex flex-wrap gap-1">
            {chosen.length === 0 && <li className="text-slate-500">{t('apps.noEvents')}</li>}
            {chosen.map((event) => (
              <li key={event} className="flex items-center gap-1 rounded bg-slate-100 px-2 py-0.5">
                {event}
                <button
                  type="button"
                  aria-label={t('apps.removeEvent', { event })}
                  onClick={() => toggle(event)}
                >
                  ×
                </button>
              </li>
            ))}
          </ul>
          {choices.map((event) => (
            <label key={event} className="flex items-center gap-2">
              <input
                type="checkbox"
                checked={chosen.includes(event)}
                onChange={() => toggle(event)}
              />
              {event}
            </label>
          ))}
        </fieldset>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={onClose} className="rounded border px-3 py-1.5 text-sm">
            {t('apps.cancel')}
          </button>
          <button
            type="submit"
            disabled={!canSave}
            aria-busy={saving || undefined}
            className="rounded bg-indigo-600 px-3 py-1.5 text-sm text-white disabled:opacity-50"
          >
            {t('apps.save')}
          </button>
        </div>
      </form>
    </SmallDialog>
  );
}
