// An image at its display size; a click opens the preview.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { imageDisplaySize, isAppStyleImage } from '../mediaSizes';
import { outsideMediaLink } from '../safeLinks';
import { OutsideMediaLink } from './OutsideMediaLink';
import { UploadOverlay } from './UploadOverlay';
import { useMediaUrl, useTransferState } from './useMedia';

export function ImageBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  const attachment = message.attachment ?? {};
  const size = imageDisplaySize(attachment.width, attachment.height, isAppStyleImage(attachment));
  const url = useMediaUrl(message, 'thumbnail');
  const { uploadPercent } = useTransferState(message);
  // An image only elsewhere than the platform stays there: the bubble links to it.
  const outside = url
    ? null
    : (outsideMediaLink(attachment.fileUrl) ?? outsideMediaLink(attachment.thumbnailUrl));
  if (outside)
    return (
      <div
        data-testid="image-bubble"
        className="flex items-center justify-center overflow-hidden rounded-lg bg-slate-100 p-3"
        style={{ width: size.width, height: size.height }}
      >
        <OutsideMediaLink href={outside} label={attachment.fileName} />
      </div>
    );
  return (
    <button
      type="button"
      data-testid="image-bubble"
      className="relative block overflow-hidden rounded-lg bg-slate-200"
      style={{ width: size.width, height: size.height }}
      onClick={() => messageMedia().preview(message, url)}
    >
      {url ? (
        <img src={url} alt="" className="h-full w-full object-cover" draggable={false} />
      ) : (
        <span className="text-xs text-slate-400">{t('messages.placeholders.image')}</span>
      )}
      {message.status === 'sending' && uploadPercent !== undefined && (
        <UploadOverlay message={message} percent={uploadPercent} />
      )}
    </button>
  );
}
