// The update dialog: the versions, the release description, and the download that hands the
// package to the shell.
import * as Dialog from '@radix-ui/react-dialog';
import { useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { appVersionInfo } from '@/api/versionInfo';
import { createLogger } from '@/lib/logger';
import { isDesktopShell, openExternal } from '@/shell';
import { isOpenableLink, sanitizeDescription } from '../sanitizeDescription';
import { isAutoInstallName, downloadUpdate } from '../updateDownload';
import { isForcedUpdate, useUpdatePromptStore, type UpdatePrompt } from '../updatePromptStore';

const log = createLogger('DesktopUpdate');

// The shell reports no progress: a fixed share shows that the download runs.
const DOWNLOAD_PROGRESS = 65;

type DownloadState =
  | { kind: 'idle' }
  | { kind: 'downloading' }
  | { kind: 'done'; fileName: string }
  | { kind: 'failed'; message: string };

function errorText(error: unknown): string {
  if (typeof error === 'string') return error.trim();
  if (error instanceof Error) return error.message.trim();
  return '';
}

function Description({ html }: { html: string }) {
  const onClick = (event: MouseEvent<HTMLDivElement>) => {
    const link = (event.target as HTMLElement).closest('a');
    const href = link?.getAttribute('href') ?? '';
    if (!link || !isOpenableLink(href) || !isDesktopShell()) return;
    event.preventDefault();
    openExternal(href).catch((error: unknown) => log.warn('open release link failed', error));
  };
  return (
    <div
      data-testid="desktop-update-description"
      className="max-h-60 overflow-y-auto text-sm text-slate-700 [&_a]:text-sky-700 [&_a]:underline [&_h1]:font-semibold [&_h2]:font-semibold [&_h3]:font-semibold [&_ol]:list-decimal [&_ol]:pl-5 [&_ul]:list-disc [&_ul]:pl-5"
      onClick={onClick}
      dangerouslySetInnerHTML={{ __html: sanitizeDescription(html) }}
    />
  );
}

function UpdateDialogBody({ prompt, onClose }: { prompt: UpdatePrompt; onClose(): void }) {
  const { t } = useTranslation('common');
  const [state, setState] = useState<DownloadState>({ kind: 'idle' });
  const downloading = state.kind === 'downloading';
  const hasFile = Boolean(prompt.fileId?.trim());

  const download = async () => {
    setState({ kind: 'downloading' });
    try {
      const file = await downloadUpdate(prompt);
      setState({ kind: 'done', fileName: file.fileName });
    } catch (error) {
      setState({
        kind: 'failed',
        message: errorText(error) || t('desktopUpdate.errors.downloadFailed'),
      });
    }
  };

  return (
    <Dialog.Root open onOpenChange={(next) => !next && !downloading && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="fixed inset-0 z-50 bg-black/30" />
        <Dialog.Content
          aria-describedby={undefined}
          onEscapeKeyDown={(event) => downloading && event.preventDefault()}
          onPointerDownOutside={(event) => downloading && event.preventDefault()}
          className="fixed left-1/2 top-1/2 z-50 flex w-[28rem] -translate-x-1/2 -translate-y-1/2 flex-col gap-3 rounded-lg bg-white p-5 shadow-xl"
        >
          <Dialog.Title className="text-base font-semibold">
            {t(
              isForcedUpdate(prompt) ? 'desktopUpdate.title.force' : 'desktopUpdate.title.optional',
            )}
          </Dialog.Title>
          <p className="font-medium">{appVersionInfo.appName}</p>
          <p className="text-sm text-slate-600">
            {t('desktopUpdate.currentVersion', { version: prompt.currentVersion })}
          </p>
          <p className="text-sm text-slate-600">
            {t('desktopUpdate.newVersion', { version: prompt.version })}
          </p>
          {prompt.description && <Description html={prompt.description} />}
          {!hasFile && (
            <p className="text-sm text-amber-700">{t('desktopUpdate.packageUnavailable')}</p>
          )}
          {downloading && (
            <div className="flex flex-col gap-1">
              <div
                role="progressbar"
                aria-valuemin={0}
                aria-valuemax={100}
                aria-valuenow={DOWNLOAD_PROGRESS}
                className="h-2 overflow-hidden rounded bg-slate-200"
              >
                <div className="h-full bg-sky-600" style={{ width: `${DOWNLOAD_PROGRESS}%` }} />
              </div>
              <p className="text-sm text-slate-600">{t('desktopUpdate.downloading')}</p>
            </div>
          )}
          {state.kind === 'done' && (
            <p role="status" className="text-sm text-emerald-700">
              {t(
                isAutoInstallName(state.fileName)
                  ? 'desktopUpdate.downloaded.autoInstall'
                  : 'desktopUpdate.downloaded.manualInstall',
              )}
            </p>
          )}
          {state.kind === 'failed' && (
            <p role="alert" className="text-sm text-red-600">
              {state.message}
            </p>
          )}
          <div className="flex justify-end gap-2">
            <button
              type="button"
              disabled={downloading}
              onClick={onClose}
              className="rounded border px-3 py-1.5 text-sm disabled:opacity-50"
            >
              {t('desktopUpdate.actions.later')}
            </button>
            <button
              type="button"
              disabled={!hasFile || downloading || state.kind === 'done'}
              onClick={() => void download()}
              className="rounded bg-sky-600 px-3 py-1.5 text-sm text-white disabled:opacity-50"
            >
              {t(
                state.kind === 'failed'
                  ? 'desktopUpdate.actions.retry'
                  : 'desktopUpdate.actions.download',
              )}
            </button>
          </div>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}

/** Shows the current update prompt, if any. */
export function DesktopUpdateDialog() {
  const prompt = useUpdatePromptStore((store) => store.prompt);
  const close = useUpdatePromptStore((store) => store.close);
  if (!prompt) return null;
  return (
    <UpdateDialogBody
      key={`${prompt.version}:${prompt.fileId ?? ''}`}
      prompt={prompt}
      onClose={close}
    />
  );
}
