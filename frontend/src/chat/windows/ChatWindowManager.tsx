// The chat windows side by side: the shown rooms laid out right to left with equal widths, the
// compact header from three windows on, and the empty state when no room is open. The room of
// the client's call stays mounted, hidden, after its window is closed, so the call goes on.
import { useTranslation } from 'react-i18next';
import { useCallStore } from '@/calls/store/callStore';
import { ChatWindow } from './ChatWindow';
import type { TaskRoomView } from './taskRoomView';

export interface ChatWindowManagerProps {
  shownIds: readonly string[];
  onOpenRoom(roomId: string): Promise<void>;
  /** The task view of a task room's window, when the page shows tasks. */
  taskOf?(roomId: string): TaskRoomView | undefined;
}

export function ChatWindowManager({ shownIds, onOpenRoom, taskOf }: ChatWindowManagerProps) {
  const { t } = useTranslation('chat');
  const callRoomId = useCallStore((state) => state.activeCall?.roomId ?? null);
  const hiddenId = callRoomId !== null && !shownIds.includes(callRoomId) ? callRoomId : null;
  const empty =
    shownIds.length === 0 ? (
      <div
        className="flex h-full flex-col items-center justify-center gap-2 text-center text-slate-500"
        data-testid="chat-windows-empty"
      >
        <p className="text-base font-medium text-slate-700">{t('windows.empty.title')}</p>
        <p className="text-sm">{t('windows.empty.hint')}</p>
        <p className="text-xs text-slate-400">{t('windows.empty.multi')}</p>
      </div>
    ) : null;
  if (empty && hiddenId === null) return empty;
  const width = 100 / shownIds.length;
  // right to left in reverse order; the elements keep one order (a moved element would lose its
  // scroll position) and CSS places them
  const place = (roomId: string) => shownIds.length - 1 - shownIds.indexOf(roomId);
  return (
    <div className="flex h-full min-w-0" data-testid="chat-windows">
      {empty}
      {[...shownIds, ...(hiddenId === null ? [] : [hiddenId])].sort().map((roomId) => (
        <ChatWindow
          key={roomId}
          roomId={roomId}
          order={place(roomId)}
          widthPercent={width}
          compact={shownIds.length >= 3}
          shownIds={shownIds}
          onOpenRoom={onOpenRoom}
          hiddenCallMode={roomId === hiddenId}
          task={taskOf?.(roomId)}
        />
      ))}
    </div>
  );
}
