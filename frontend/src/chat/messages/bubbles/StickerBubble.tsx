// A sticker at 180 × 180; a loading placeholder until its image is known.
import { useTranslation } from 'react-i18next';
import type { ChatMessage } from '../../chatTypes';
import { STICKER_SIZE } from '../mediaSizes';
import { useMediaUrl } from './useMedia';

export function StickerBubble({ message }: { message: ChatMessage }) {
  const { t } = useTranslation('chat');
  const url = useMediaUrl(message, 'sticker');
  return (
    <div
      data-testid="sticker-bubble"
      className="flex items-center justify-center"
      style={{ width: STICKER_SIZE, height: STICKER_SIZE }}
    >
      {url ? (
        <img src={url} alt={t('messages.placeholders.sticker')} className="max-h-full max-w-full" />
      ) : (
        <span
          className="h-full w-full animate-pulse rounded-lg bg-slate-100"
          aria-label={t('messages.media.loading')}
        />
      )}
    </div>
  );
}
