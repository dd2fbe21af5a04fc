// "應用詳情": everything the card shows, the supported events, and an installation's settings.
import { useTranslation } from 'react-i18next';
import { SmallDialog } from '@/ui/SmallDialog';
import { normaliseEvents, type IntegrationApp } from '../integrationAppModel';
import { AppIcon } from './AppIcon';
import { nameOf, providerLineOf, statusLabelOf } from './appTexts';

export function DetailSheet({ app, onClose }: { app: IntegrationApp; onClose(): void }) {
  const { t } = useTranslation('integration');
  const name = nameOf(app, t);
  const installation = app.installation;
  return (
    <SmallDialog open title={t('apps.detailTitle')} onClose={onClose}>
      <section
        aria-label={name}
        className="flex max-h-[70vh] flex-col gap-2 overflow-y-auto text-sm"
      >
        <div className="flex items-center gap-3">
          <AppIcon app={app} name={name} />
          <div className="flex flex-col">
            <span className="font-semibold">{name}</span>
            <span data-field="status">{statusLabelOf(app, t)}</span>
            <span className="text-slate-500">{providerLineOf(app, t)}</span>
          </div>
        </div>
        <p>{app.shortDescription?.trim() || t('apps.noSummary')}</p>
        <p className="whitespace-pre-wrap">{app.description?.trim() || t('apps.noDescription')}</p>
        <h3 className="font-medium">{t('apps.supportedEvents')}</h3>
        <ul aria-label={t('apps.supportedEvents')} className="flex flex-wrap gap-1">
          {normaliseEvents(app.supportedEvents).map((event) => (
            <li key={event} className="rounded bg-slate-100 px-2 py-0.5">
              {event}
            </li>
          ))}
        </ul>
        {installation && (
          <>
            <h3 className="font-medium">{t('apps.webhookUrl')}</h3>
            <p data-field="webhookUrl" className="break-all">
              {installation.webhookUrl ?? ''}
            </p>
            <h3 className="font-medium">{t('apps.events')}</h3>
            <ul aria-label={t('apps.events')} className="flex flex-wrap gap-1">
              {normaliseEvents(installation.subscribedEvents).map((event) => (
                <li key={event} className="rounded bg-slate-100 px-2 py-0.5">
                  {event}
                </li>
              ))}
            </ul>
          </>
        )}
        <div className="flex justify-end">
          <button type="button" onClick={onClose} className="rounded border px-3 py-1.5">
            {t('apps.close')}
          </button>
        </div>
      </section>
    </SmallDialog>
  );
}
