// A video box with its poster, duration or download hint, size and download state.
import type { KeyboardEvent } from 'react';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { attachmentFileId } from '../fileIds';
import { messageMedia } from '../mediaSeam';
import { VIDEO_BOX, byteSizeText, videoDurationText } from '../mediaSizes';
import { fetchableMediaUrl, openMessageLink, outsideMediaLink, safeImageUrl } from '../safeLinks';
import { OutsideMediaLink } from './OutsideMediaLink';
import { UploadOverlay } from './UploadOverlay';
import { useMediaUrlState, useTransferState } from './useMedia';
import { useReleasedOnUnmount } from '../../media/useReleasedOnUnmount';

const INDETERMINATE_PERCENT = 38;

export function VideoBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  const attachment = message.attachment ?? {};
  const { url: poster, settled: posterKnown } = useMediaUrlState(message, 'thumbnail');
  const { download, uploadPercent } = useTransferState(message);
  const media = messageMedia();
  const firstFrame = useReleasedOnUnmount();
  const fileId = attachmentFileId(attachment);
  // A video the page may load itself; one elsewhere is only linked to.
  const remote = fetchableMediaUrl(safeImageUrl(attachment.fileUrl));
  const outside = fileId ? null : outsideMediaLink(attachment.fileUrl);
  const meta =
    videoDurationText(attachment.duration) ??
    (fileId ? t('messages.media.toDownload') : t('messages.media.preview'));
  const size = byteSizeText(attachment.fileSize, 'short');
  const activate = () => {
    if (remote || download.status === 'downloaded') media.preview(message);
    else if (outside) openMessageLink(outside);
    else media.download(message);
  };
  const onKey = (event: KeyboardEvent) => {
    if (event.key === 'Enter' || event.key === ' ') {
      event.preventDefault();
      activate();
    }
  };
  return (
    <div
      data-testid="video-bubble"
      className="relative overflow-hidden rounded-lg bg-slate-800 text-white"
      style={{
        width: VIDEO_BOX.width,
        height: VIDEO_BOX.height,
        minWidth: VIDEO_BOX.minWidth,
        minHeight: VIDEO_BOX.minHeight,
        maxWidth: '100%',
      }}
    >
      <div
        role="button"
        tabIndex={0}
        className="absolute inset-0 flex items-center justify-center"
        onClick={activate}
        onKeyDown={onKey}
      >
        {poster ? (
          <img src={poster} alt="" className="h-full w-full object-cover" />
        ) : (
          remote &&
          posterKnown && (
            // Without a poster the remote video's first frame stands in. Only once the poster is
            // known to be missing: a video element started while the poster is being read would
            // build a whole media pipeline each time the row comes into view, only to be dropped.
            <video
              ref={firstFrame}
              data-testid="video-first-frame"
              src={remote}
              preload="metadata"
              muted
              playsInline
              className="pointer-events-none h-full w-full object-cover"
            />
          )
        )}
        <span className="absolute text-3xl" aria-hidden>
          ▶
        </span>
      </div>
      <div className="absolute bottom-0 left-0 right-0 flex items-center gap-2 bg-black/50 px-2 py-1 text-xs">
        <span data-testid="video-meta">{meta}</span>
        {size && <span>{size}</span>}
        <span className="ml-auto flex min-w-0 items-center gap-1">
          {outside ? (
            <OutsideMediaLink href={outside} label={attachment.fileName} tone="text-sky-200" />
          ) : (
            <VideoDownloadState message={message} canDownload={Boolean(fileId || remote)} />
          )}
        </span>
      </div>
      {message.status === 'sending' && uploadPercent !== undefined && (
        <UploadOverlay message={message} percent={uploadPercent} />
      )}
      {download.status === 'downloading' && (
        <div
          data-testid="video-progress"
          className="absolute bottom-0 left-0 h-0.5 bg-sky-400"
          style={{
            width: `${download.percent ?? INDETERMINATE_PERCENT}%`,
          }}
        />
      )}
    </div>
  );
}

function VideoDownloadState({
  message,
  canDownload,
}: {
  message: ChatMessage;
  canDownload: boolean;
}) {
  const { t } = useRowTranslation('chat');
  const media = messageMedia();
  const { download } = useTransferState(message);
  switch (download.status) {
    case 'waiting':
    case 'downloading':
      return (
        <>
          <span>
            {download.status === 'waiting'
              ? t('messages.media.waiting')
              : t('messages.media.downloading')}
            {download.status === 'downloading' && download.percent !== undefined
              ? ` ${Math.round(download.percent)}%`
              : ''}
          </span>
          <button type="button" className="underline" onClick={() => media.cancelDownload(message)}>
            {t('messages.media.cancelDownload')}
          </button>
        </>
      );
    case 'downloaded':
      return <span>{t('messages.media.downloaded')}</span>;
    case 'failed':
      return (
        <>
          <span>{t('messages.media.redownload')}</span>
          <button type="button" className="underline" onClick={() => media.download(message)}>
            {t('messages.media.retry')}
          </button>
        </>
      );
    default:
      return canDownload ? (
        <button type="button" className="underline" onClick={() => media.download(message)}>
          {t('messages.media.download')}
        </button>
      ) : null;
  }
}
