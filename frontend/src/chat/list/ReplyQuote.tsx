// The replied message above a reply: its sender and text or summary, thumbnail, duration or file.
import type { TFunction } from 'i18next';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../chatTypes';
import { replySummaryOf, type ReplySummaryTexts } from '../messages/previews';
import { fetchableMediaUrl } from '../messages/safeLinks';
import { replySummaryTextsOf } from '../messages/usePlaceholders';
import { replyPreviewOf, type ReplyPreview } from './replyPreview';

const formatDuration = (seconds: number) => {
  const whole = Math.max(0, Math.round(seconds));
  return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
};

const formatSize = (bytes: number) =>
  bytes >= 1048576
    ? `${(bytes / 1048576).toFixed(1)} MB`
    : bytes >= 1024
      ? `${(bytes / 1024).toFixed(1)} KB`
      : `${bytes} B`;

/** The quote's text: a medium's summary ("[圖片]", "[語音] 5s", ...) with a video's length or a file's size. */
function quoteText(
  target: ChatMessage,
  preview: Extract<ReplyPreview, { loaded: true }>,
  t: TFunction,
  texts: ReplySummaryTexts,
): string {
  switch (preview.kind) {
    case 'card':
      return t('windows.list.replyCard') + preview.text;
    case 'location':
      return t('windows.list.replyLocation') + preview.text;
    case 'text':
      return preview.text;
    case 'file': {
      const summary = replySummaryOf(target, texts);
      return preview.fileSize ? `${summary} (${formatSize(preview.fileSize)})` : summary;
    }
    case 'video': {
      const summary = replySummaryOf(target, texts);
      return preview.duration !== undefined
        ? `${summary} ${formatDuration(preview.duration)}`
        : summary;
    }
    default:
      return replySummaryOf(target, texts);
  }
}

export function ReplyQuote({ target }: { target: ChatMessage | undefined }) {
  const { t } = useRowTranslation('chat');
  const texts = replySummaryTextsOf(t);
  const preview = replyPreviewOf(target);
  const sender = preview.loaded ? preview.sender : t('windows.list.replySystemSender');
  const text =
    preview.loaded && target
      ? quoteText(target, preview, t, texts)
      : t('windows.list.replyNotLoaded');
  const thumbnail = preview.loaded ? fetchableMediaUrl(preview.thumbnailUrl) : undefined;
  return (
    <div
      className="mb-1 ml-2 flex w-fit max-w-md items-center gap-2 border-l-2 border-slate-300 pl-2 text-xs text-slate-500 group-has-[[data-side=mine]]/reply:ml-auto group-has-[[data-side=mine]]/reply:mr-[52px]"
      data-testid="reply-preview"
    >
      {thumbnail && /^https?:/.test(thumbnail) && (
        <img src={thumbnail} alt="" className="h-8 w-8 rounded object-cover" />
      )}
      <span className="font-medium">{sender}</span>
      <span className="truncate">{text}</span>
    </div>
  );
}
