// An image at its display size; a click opens the preview.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { imageDisplaySize, isAppStyleImage } from '../mediaSizes';
import { UploadOverlay } from './UploadOverlay';
import { useMediaUrl, useTransferState } from './useMedia';

export function ImageBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  const attachment = message.attachment ?? {};
  const size = imageDisplaySize(attachment.width, attachment.height, isAppStyleImage(attachment));
  const url = useMediaUrl(message, 'thumbnail');
  const { uploadPercent } = useTransferState(message);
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
