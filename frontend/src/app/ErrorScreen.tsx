import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buildLogSnapshot } from '@/lib/logger';
import { isDesktopShell } from '@/shell';
import { toggleDevtools } from './runtime/devtoolsHotkeys';

/** The text shown as the failure's details: its stack, else its message, else its text. */
export function errorDetails(error: unknown): string {
  if (error instanceof Error) return error.stack || error.message || String(error);
  if (
    error &&
    typeof error === 'object' &&
    typeof (error as { message?: unknown }).message === 'string'
  ) {
    return (error as { message: string }).message;
  }
  return String(error);
}

export interface ErrorScreenProps {
  error: unknown;
  reload?: () => void;
}

const TROUBLESHOOTING_KEYS = [
  'errorScreen.troubleshooting.env',
  'errorScreen.troubleshooting.database',
  'errorScreen.troubleshooting.console',
] as const;

export function ErrorScreen({ error, reload = () => window.location.reload() }: ErrorScreenProps) {
  const { t } = useTranslation('common');
  const [loadingLogs, setLoadingLogs] = useState(false);
  const [snapshot, setSnapshot] = useState<string | null>(null);

  const showDetails = async () => {
    if (isDesktopShell()) void toggleDevtools();
    setLoadingLogs(true);
    try {
      setSnapshot(await buildLogSnapshot());
    } finally {
      setLoadingLogs(false);
    }
  };

  return (
    <div role="alert" className="mx-auto flex h-full max-w-3xl flex-col gap-4 overflow-auto p-8">
      <h1 className="text-xl font-semibold text-slate-800">{t('bootstrap.initFailed')}</h1>
      <pre className="max-h-64 overflow-auto whitespace-pre-wrap rounded bg-slate-100 p-3 text-xs text-slate-700">
        {errorDetails(error)}
      </pre>
      <div className="flex gap-2">
        <button
          type="button"
          className="rounded bg-brand px-4 py-2 text-sm text-white"
          onClick={() => reload()}
        >
          {t('errorScreen.actions.retry')}
        </button>
        <button
          type="button"
          className="rounded border border-slate-300 px-4 py-2 text-sm text-slate-700 disabled:opacity-60"
          disabled={loadingLogs}
          onClick={() => void showDetails()}
        >
          {loadingLogs
            ? t('errorScreen.actions.loadingLogs')
            : t('errorScreen.actions.showDetails')}
        </button>
      </div>
      {snapshot !== null && (
        <section className="flex flex-col gap-3">
          <h2 className="text-sm font-semibold text-slate-700">
            {t('errorScreen.logSnapshotTitle')}
          </h2>
          <pre
            data-testid="log-snapshot"
            className="max-h-96 overflow-auto whitespace-pre-wrap rounded bg-slate-900 p-3 text-xs text-slate-100"
          >
            {snapshot}
          </pre>
          <h3 className="text-sm font-semibold text-slate-700">
            {t('errorScreen.troubleshooting.title')}
          </h3>
          <ul className="list-disc pl-5 text-sm text-slate-600">
            {TROUBLESHOOTING_KEYS.map((key) => (
              <li key={key}>{t(key)}</li>
            ))}
          </ul>
        </section>
      )}
    </div>
  );
}
