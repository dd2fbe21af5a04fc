// The tray above the composer's text: the images and videos waiting to be sent, as 56-pixel
// thumbnails (videos with their poster and a play mark), each removable, with "clear" and "send".
import { useTranslation } from 'react-i18next';
import { openPreview } from '../media/previewStore';
import {
  clearPendingMedia,
  removePendingMedia,
  usePendingMediaStore,
  type PendingAttachment,
} from './pendingMedia';

const EMPTY: PendingAttachment[] = [];

export function MediaTray({
  roomId,
  sending,
  onSend,
}: {
  roomId: string;
  sending: boolean;
  onSend(): void;
}) {
  const { t } = useTranslation('chat');
  const attachments = usePendingMediaStore((state) => state.byRoom[roomId] ?? EMPTY);
  if (!attachments.length) return null;
  const preview = (attachment: PendingAttachment) =>
    openPreview({
      id: attachment.id,
      type: attachment.type,
      name: attachment.name,
      previewUrl: attachment.type === 'image' ? attachment.url : attachment.posterUrl,
      fullUrl: attachment.url,
    });
  return (
    <div
      className="mb-1 flex items-center gap-2 rounded bg-slate-100 p-1"
      data-testid="media-tray"
      aria-label={t('media.upload.tray')}
    >
      <div className="flex flex-1 flex-wrap gap-1">
        {attachments.map((attachment) => (
          <div key={attachment.id} className="relative h-14 w-14" data-testid="tray-item">
            <button
              type="button"
              className="h-14 w-14 overflow-hidden rounded bg-slate-300"
              title={attachment.name}
              onClick={() => preview(attachment)}
            >
              {attachment.type === 'image' ? (
                <img
                  src={attachment.url}
                  alt={attachment.name}
                  className="h-full w-full object-cover"
                />
              ) : (
                <>
                  {attachment.posterUrl && (
                    <img
                      src={attachment.posterUrl}
                      alt={attachment.name}
                      className="h-full w-full object-cover"
                    />
                  )}
                  <span className="absolute inset-0 flex items-center justify-center text-lg text-white">
                    ▶
                  </span>
                </>
              )}
            </button>
            <button
              type="button"
              aria-label={t('media.upload.remove')}
              className="absolute -right-1 -top-1 h-4 w-4 rounded-full bg-black/60 text-[10px] leading-4 text-white"
              onClick={() => removePendingMedia(roomId, attachment.id)}
            >
              ×
            </button>
          </div>
        ))}
      </div>
      <button
        type="button"
        className="px-2 text-xs text-slate-600"
        onClick={() => clearPendingMedia(roomId, { release: true })}
      >
        {t('media.upload.clear')}
      </button>
      <button
        type="button"
        className="rounded bg-sky-600 px-2 py-1 text-xs text-white disabled:opacity-50"
        disabled={sending}
        onClick={onSend}
      >
        {sending ? t('media.upload.sending') : t('media.upload.send')}
      </button>
    </div>
  );
}
