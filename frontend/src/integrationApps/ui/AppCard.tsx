// One app on the list: icon, name, status, provider line, texts and its actions.
import { useTranslation } from 'react-i18next';
import { appKeyOf, slugOf, statusToneOf, type IntegrationApp } from '../integrationAppModel';
import type { AppAction } from '../useIntegrationApps';
import { AppIcon } from './AppIcon';
import { nameOf, providerLineOf, statusLabelOf } from './appTexts';

const TONE_CLASSES = {
  active: 'text-emerald-700',
  pending: 'text-amber-600',
  suspended: 'text-red-600',
  disabled: 'text-slate-400',
  available: 'text-indigo-600',
} as const;

export interface CardActions {
  subscribe(): void;
  manage(): void;
  rotate(): void;
  suspendOrResume(): void;
  uninstall(): void;
  details(): void;
}

function ActionButton(props: {
  label: string;
  action: AppAction | null;
  running: AppAction | undefined;
  disabled?: boolean;
  onClick(): void;
  danger?: boolean;
}) {
  const spinning = props.action !== null && props.running === props.action;
  return (
    <button
      type="button"
      disabled={props.running !== undefined || props.disabled}
      aria-busy={spinning || undefined}
      onClick={props.onClick}
      className={`flex items-center gap-1 rounded border px-2 py-1 text-xs disabled:opacity-50 ${props.danger ? 'text-red-600' : ''}`}
    >
      {spinning && (
        <span
          role="progressbar"
          aria-label={props.label}
          className="h-3 w-3 animate-spin rounded-full border-2 border-current border-t-transparent"
        />
      )}
      {props.label}
    </button>
  );
}

export function AppCard({
  app,
  running,
  actions,
}: {
  app: IntegrationApp;
  running: AppAction | undefined;
  actions: CardActions;
}) {
  const { t } = useTranslation('integration');
  const name = nameOf(app, t);
  const installation = app.installation;
  const status = installation?.status;
  const suspended = status === 'Suspended';
  return (
    <article
      id={`integration-app-${slugOf(appKeyOf(app))}`}
      aria-label={name}
      data-tone={statusToneOf(status)}
      className="flex flex-col gap-2 rounded-lg border bg-white p-3"
    >
      <div className="flex items-center gap-3">
        <AppIcon app={app} name={name} />
        <div className="flex min-w-0 flex-col">
          <span className="truncate font-semibold">{name}</span>
          <span data-field="status" className={`text-xs ${TONE_CLASSES[statusToneOf(status)]}`}>
            {statusLabelOf(app, t)}
          </span>
          <span className="text-xs text-slate-500">{providerLineOf(app, t)}</span>
        </div>
      </div>
      <p className="text-sm">{app.shortDescription?.trim() || t('apps.noSummary')}</p>
      <p className="line-clamp-2 text-xs text-slate-600">
        {app.description?.trim() || t('apps.noDescription')}
      </p>
      <div className="flex flex-wrap gap-1">
        <button type="button" onClick={actions.details} className="text-xs text-indigo-600">
          {t('apps.details')}
        </button>
        {!installation ? (
          <ActionButton
            label={t('apps.subscribe')}
            action="subscribe"
            running={running}
            onClick={actions.subscribe}
          />
        ) : (
          <>
            <ActionButton
              label={t('apps.manage')}
              action="save"
              running={running}
              onClick={actions.manage}
            />
            <ActionButton
              label={t('apps.rotate')}
              action="rotate"
              running={running}
              onClick={actions.rotate}
            />
            <ActionButton
              label={suspended ? t('apps.resume') : t('apps.suspend')}
              action={suspended ? 'resume' : 'suspend'}
              running={running}
              disabled={status === 'Pending'}
              onClick={actions.suspendOrResume}
            />
            <ActionButton
              label={t('apps.uninstall')}
              action="uninstall"
              running={running}
              onClick={actions.uninstall}
              danger
            />
          </>
        )}
      </div>
    </article>
  );
}
