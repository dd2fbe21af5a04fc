// The upload percentage and its cancel button over a sending media bubble.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';

export function UploadOverlay({ message, percent }: { message: ChatMessage; percent: number }) {
  const { t } = useRowTranslation('chat');
  return (
    <div className="absolute inset-0 flex flex-col items-center justify-center gap-1 bg-black/40 text-xs text-white">
      <span>
        {t('messages.media.uploading')} {Math.round(percent)}%
      </span>
      <button
        type="button"
        className="rounded bg-white/20 px-2 py-0.5"
        onClick={(event) => {
          event.stopPropagation();
          messageMedia().cancelUpload(message);
        }}
      >
        {t('media.upload.cancel')}
      </button>
    </div>
  );
}
