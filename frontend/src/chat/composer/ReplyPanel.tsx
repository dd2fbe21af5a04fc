// The panel above the composer while a reply is being written: "回覆 {{name}}" with the replied
// sender's avatar, a two-line summary of the replied message (its text as text, links included;
// media as their summaries) and the button that closes it.
import { X } from 'lucide-react';
import { useTranslation } from 'react-i18next';
import { useAvatarUrls } from '@/calls/room/useAvatarUrls';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { avatarTextOf, knownSenderNameOf } from '../messages/displayModel';
import { replySummaryOf } from '../messages/previews';
import { useReplySummaryTexts } from '../messages/usePlaceholders';
import { useViewer } from '../messages/useViewer';

/** An avatar file id; addresses are not fetched (they may point anywhere). */
const avatarIdOf = (avatar: string | undefined) =>
  avatar && avatar.trim() && !avatar.includes(':') && !avatar.includes('/')
    ? avatar.trim()
    : undefined;

export function ReplyPanel({
  target,
  room,
  onClose,
}: {
  target: ChatMessage;
  room: ChatRoom | undefined;
  onClose(): void;
}) {
  const { t } = useTranslation('chat');
  const viewer = useViewer();
  const texts = useReplySummaryTexts();
  const name = knownSenderNameOf(target, room, viewer) ?? t('composer.reply.unknownSender');
  const avatarId = avatarIdOf(target.senderAvatar);
  const picture = useAvatarUrls(avatarId ? [avatarId] : []).get(avatarId ?? '');
  return (
    <div
      className="mb-1 flex items-start gap-2 rounded border-l-2 border-sky-500 bg-slate-100 px-2 py-1 text-xs"
      data-testid="reply-target"
    >
      {picture ? (
        <img
          src={picture}
          alt=""
          data-testid="reply-avatar"
          className="h-7 w-7 shrink-0 rounded-full object-cover"
        />
      ) : (
        <span
          data-testid="reply-avatar"
          aria-hidden
          className="flex h-7 w-7 shrink-0 items-center justify-center rounded-full bg-slate-300 text-white"
        >
          {avatarTextOf(name)}
        </span>
      )}
      <div className="min-w-0 flex-1">
        <p className="truncate font-medium text-slate-700" data-testid="reply-title">
          {t('composer.reply.title', { name })}
        </p>
        <p
          className="line-clamp-2 whitespace-pre-wrap break-words text-slate-500"
          data-testid="reply-summary"
        >
          {replySummaryOf(target, texts)}
        </p>
      </div>
      <button
        type="button"
        className="shrink-0 rounded p-0.5 text-slate-500 hover:bg-slate-200"
        aria-label={t('composer.reply.close')}
        title={t('composer.reply.close')}
        onClick={onClose}
      >
        <X aria-hidden className="h-3.5 w-3.5" />
      </button>
    </div>
  );
}
