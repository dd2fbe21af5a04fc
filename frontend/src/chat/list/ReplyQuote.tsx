// The replied message above a reply: its sender and text, thumbnail, duration or file.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../chatTypes';
import { fetchableMediaUrl } from '../messages/safeLinks';
import { replyPreviewOf } from './replyPreview';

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

export function ReplyQuote({ target }: { target: ChatMessage | undefined }) {
  const { t } = useRowTranslation('chat');
  const preview = replyPreviewOf(target);
  const sender = preview.loaded ? preview.sender : t('windows.list.replySystemSender');
  let text: string;
  if (!preview.loaded) text = t('windows.list.replyNotLoaded');
  else if (preview.kind === 'card') text = t('windows.list.replyCard') + preview.text;
  else if (preview.kind === 'location') text = t('windows.list.replyLocation') + preview.text;
  else if (preview.kind === 'file')
    text = preview.fileSize ? `${preview.text} (${formatSize(preview.fileSize)})` : preview.text;
  else if (preview.duration !== undefined) text = formatDuration(preview.duration);
  else text = preview.text;
  const thumbnail = preview.loaded ? fetchableMediaUrl(preview.thumbnailUrl) : undefined;
  return (
    <div
      className="mb-1 ml-2 flex max-w-md items-center gap-2 border-l-2 border-slate-300 pl-2 text-xs text-slate-500"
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
