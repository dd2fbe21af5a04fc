// The foot of a chat window: the composer, or the read-only notice of a conversation the user
// cannot write to.
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import type { ChatRoom } from '../chatTypes';
import { Composer, type ComposerProps } from '../composer/Composer';
import type { ReadOnlyNotice } from './readOnlyNotice';

const log = createLogger('ChatWindowFooter');

export interface WindowFooterProps {
  room: ChatRoom;
  notice: ReadOnlyNotice | null;
  onOpenRoom(roomId: string): Promise<void>;
  /** Offers a call invitation to the room's customer. */
  onInviteCall?: () => void;
  /** What the embedding page changes in the composer (a task room's send and placeholder). */
  composer?: Omit<ComposerProps, 'roomId'>;
}

export function WindowFooter({
  room,
  notice,
  onOpenRoom,
  onInviteCall,
  composer,
}: WindowFooterProps) {
  const { t } = useTranslation('chat');
  if (!notice) return <Composer roomId={room.id} onInviteCall={onInviteCall} {...composer} />;
  const text = t(`windows.readOnly.${notice}`);
  if (notice === 'merged') {
    const openTarget = () => {
      const target = room.mergeTargetRoomId;
      if (!target) return;
      onOpenRoom(target).catch((error: unknown) => {
        log.warn('merged room open failed', { roomId: room.id, target, error: String(error) });
        toast.error(t('windows.readOnly.mergedOpenFailed'));
      });
    };
    return (
      <button
        type="button"
        className="shrink-0 border-t bg-slate-50 px-4 py-3 text-center text-sm text-emerald-700 underline"
        data-testid="read-only-notice"
        data-notice={notice}
        onClick={openTarget}
      >
        {text}
      </button>
    );
  }
  return (
    <p
      className="shrink-0 border-t bg-slate-50 px-4 py-3 text-center text-sm text-slate-500"
      data-testid="read-only-notice"
      data-notice={notice}
    >
      {text}
    </p>
  );
}
