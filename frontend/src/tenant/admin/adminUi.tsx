// Small pieces the administration tabs share: copying a text, a confirmation dialog, the error
// card with its retry, and the toast of a saved QR code with its folder action.
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { SmallDialog } from '@/ui/SmallDialog';
import { openSavedFolder } from './qrDownload';

const log = createLogger('TenantAdmin');

export async function copyText(
  text: string,
  clipboard: Pick<Clipboard, 'writeText'> | undefined = navigator.clipboard,
): Promise<boolean> {
  try {
    if (!clipboard || typeof clipboard.writeText !== 'function') throw new Error('no clipboard');
    await clipboard.writeText(text);
    return true;
  } catch (error) {
    log.info('copy refused', String(error));
    return false;
  }
}

export const messageOf = (error: unknown, fallback = ''): string =>
  error instanceof Error && error.message ? error.message : fallback;

/** The saved-QR toast: its path, and "打開位置" opening the folder. */
export function toastQrSaved(path: string): void {
  toast.success(translate('tenant:adminWebchat.qr.saved', { path }), {
    action: {
      label: translate('tenant:adminWebchat.qr.openLocation'),
      onClick: () => {
        openSavedFolder(path).catch((error: unknown) => {
          log.warn('download folder not opened', String(error));
          toast.error(translate('tenant:adminWebchat.qr.openLocationFailed'));
        });
      },
    },
  });
}

export function ConfirmDialog(props: {
  open: boolean;
  title: string;
  message: string;
  confirmLabel: string;
  onConfirm(): void;
  onClose(): void;
}) {
  const { t } = useTranslation('tenant');
  return (
    <SmallDialog open={props.open} title={props.title} onClose={props.onClose}>
      <p className="whitespace-pre-wrap text-sm">{props.message}</p>
      <div className="flex justify-end gap-2">
        <button type="button" onClick={props.onClose}>
          {t('admin.home.cancel')}
        </button>
        <button
          type="button"
          className="rounded bg-sky-600 px-3 py-1 text-white"
          onClick={props.onConfirm}
        >
          {props.confirmLabel}
        </button>
      </div>
    </SmallDialog>
  );
}

export function ErrorCard({ message, onRetry }: { message: string; onRetry(): void }) {
  const { t } = useTranslation('tenant');
  return (
    <div role="alert" className="flex flex-col items-start gap-2 p-4">
      <p>{message}</p>
      <button type="button" onClick={onRetry}>
        {t('admin.retry')}
      </button>
    </div>
  );
}
