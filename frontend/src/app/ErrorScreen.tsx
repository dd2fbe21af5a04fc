import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { buildLogSnapshot } from '@/lib/logger';
import { dbDamagedFile, dbRebuild, isDesktopShell, type DamagedDbFile } from '@/shell';
import { toggleDevtools } from './runtime/devtoolsHotkeys';

/**
 * The text shown as the failure's details: its stack, else its message, else its text. WebKit's
 * stacks list only the frames, so the message goes first when the stack lacks it.
 */
export function errorDetails(error: unknown): string {
  if (error instanceof Error) {
    const { stack, message } = error;
    if (stack && message && !stack.includes(message)) return `${String(error)}\n${stack}`;
    return stack || message || String(error);
  }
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

/**
 * The account database the shell found damaged, asked once the screen shows; null while unknown,
 * outside the shell, or when the failure is another one.
 */
function useDamagedDbFile(): DamagedDbFile | null {
  const [damaged, setDamaged] = useState<DamagedDbFile | null>(null);
  useEffect(() => {
    if (!isDesktopShell()) return;
    let live = true;
    dbDamagedFile().then(
      (file) => {
        if (live) setDamaged(file);
      },
      () => undefined,
    );
    return () => {
      live = false;
    };
  }, []);
  return damaged;
}

/** The damaged database's notice and its rebuild; the page starts again on the fresh file. */
function DamagedDbNotice({ file, reload }: { file: DamagedDbFile; reload: () => void }) {
  const { t } = useTranslation('common');
  const [rebuilding, setRebuilding] = useState(false);
  const [failure, setFailure] = useState<string | null>(null);

  const rebuild = async () => {
    setRebuilding(true);
    setFailure(null);
    try {
      await dbRebuild();
      reload();
    } catch (error) {
      setFailure(errorDetails(error));
      setRebuilding(false);
    }
  };

  return (
    <section
      data-testid="damaged-database"
      className="flex flex-col gap-2 rounded border border-amber-300 bg-amber-50 p-3"
    >
      <p className="text-sm text-amber-900">
        {t('errorScreen.damagedDatabase', { fileName: file.fileName })}
      </p>
      <div>
        <button
          type="button"
          className="rounded bg-brand px-4 py-2 text-sm text-white disabled:opacity-60"
          disabled={rebuilding}
          onClick={() => void rebuild()}
        >
          {rebuilding
            ? t('errorScreen.actions.rebuilding')
            : t('errorScreen.actions.rebuildDatabase')}
        </button>
      </div>
      {failure !== null && (
        <p role="status" className="text-sm text-red-700">
          {t('errorScreen.rebuildFailed', { reason: failure })}
        </p>
      )}
    </section>
  );
}

export function ErrorScreen({ error, reload = () => window.location.reload() }: ErrorScreenProps) {
  const { t } = useTranslation('common');
  const [loadingLogs, setLoadingLogs] = useState(false);
  const [snapshot, setSnapshot] = useState<string | null>(null);
  const damaged = useDamagedDbFile();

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
      {damaged && <DamagedDbNotice file={damaged} reload={reload} />}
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
