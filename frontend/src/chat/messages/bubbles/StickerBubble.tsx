// A sticker at 180 × 180: its image comes from the sticker package when only the sticker and
// package ids are known, else from the media layer; a loading placeholder until then.
import { useEffect, useState } from 'react';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import { createLogger } from '@/lib/logger';
import { resolveStickerImages } from '../../composer/stickers/stickerImages';
import type { ChatMessage } from '../../chatTypes';
import { STICKER_SIZE } from '../mediaSizes';
import { useMediaUrl } from './useMedia';

const log = createLogger('StickerBubble');

function usePackageSticker(message: ChatMessage): string | undefined {
  const { stickerId, packageId } = message.attachment ?? {};
  const [url, setUrl] = useState<string | undefined>(undefined);
  useEffect(() => {
    if (!stickerId || !packageId) return undefined;
    let live = true;
    resolveStickerImages(packageId, [stickerId])
      .then((urls) => {
        if (live) setUrl(urls.get(stickerId));
      })
      .catch((error: unknown) => log.warn('sticker image unavailable', packageId, error));
    return () => {
      live = false;
    };
  }, [stickerId, packageId]);
  return url;
}

export function StickerBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  const fromPackage = usePackageSticker(message);
  const fromMedia = useMediaUrl(message, 'sticker');
  const url = fromPackage ?? fromMedia;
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
