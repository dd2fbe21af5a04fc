// A file card: type label, shortened name, size and download state.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { byteSizeText, fileLabelOf, shortFileName } from '../mediaSizes';
import { useTransferState } from './useMedia';

export function FileBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  const attachment = message.attachment ?? {};
  const name = attachment.fileName ?? message.text;
  const { download, uploadPercent } = useTransferState(message);
  const uploading = message.status === 'sending' && uploadPercent !== undefined;
  const media = messageMedia();
  const size = byteSizeText(attachment.fileSize);
  const percent = download.status === 'downloading' ? download.percent : undefined;
  const stateText: Record<string, string> = {
    waiting: t('messages.media.waiting'),
    downloading: t('messages.media.downloading'),
    downloaded: t('messages.media.downloaded'),
    failed: t('messages.media.downloadFailed'),
  };
  return (
    <div
      data-testid="file-bubble"
      className="flex w-64 cursor-pointer items-center gap-3 rounded-lg border border-slate-200 bg-white p-[11px]"
      onClick={() =>
        download.status === 'idle' && !uploading ? media.download(message) : undefined
      }
    >
      <span className="flex h-10 w-10 shrink-0 items-center justify-center rounded bg-sky-100 text-[10px] font-semibold text-sky-700">
        {fileLabelOf(attachment.fileName, attachment.mimeType)}
      </span>
      <div className="min-w-0 flex-1">
        <div className="truncate text-sm" title={name}>
          {shortFileName(name)}
        </div>
        <div className="flex items-center gap-2 text-xs text-slate-500">
          {size && <span>{size}</span>}
          {stateText[download.status] && (
            <span>
              {stateText[download.status]}
              {percent !== undefined ? ` ${Math.round(percent)}%` : ''}
            </span>
          )}
          {download.status === 'downloaded' && (
            <button
              type="button"
              className="text-sky-600 underline"
              onClick={(event) => {
                event.stopPropagation();
                media.openDownloadLocation(message);
              }}
            >
              {t('messages.media.openLocation')}
            </button>
          )}
        </div>
        {uploading && (
          <div className="flex items-center gap-2 text-xs text-slate-500">
            <span>
              {t('messages.media.uploading')} {Math.round(uploadPercent)}%
            </span>
            <button
              type="button"
              className="text-sky-600 underline"
              onClick={(event) => {
                event.stopPropagation();
                media.cancelUpload(message);
              }}
            >
              {t('media.upload.cancel')}
            </button>
          </div>
        )}
        {percent !== undefined && (
          <div className="mt-1 h-0.5 bg-slate-200">
            <div className="h-0.5 bg-sky-500" style={{ width: `${percent}%` }} />
          </div>
        )}
      </div>
    </div>
  );
}
