// The room row's menu, the same entries on hover and on right-click: pin, mark all read, and for
// customer rooms that are not merged sources the favourite and VIP marks.
import { useEscapeCloses, useInWindowPlace } from './floatingMenu';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatRoom } from '../chatTypes';
import { isCustomerRoom } from '../customerMarks';

export type RoomMenuAction = 'pin' | 'markRead' | 'favorite' | 'vip';

/** The entries a room offers, in order; marks only while the customer directory can write them. */
export function roomMenuActions(room: ChatRoom, marksOffered: boolean): RoomMenuAction[] {
  const actions: RoomMenuAction[] = ['pin'];
  if ((room.unreadCount ?? 0) > 0) actions.push('markRead');
  if (marksOffered && isCustomerRoom(room) && !room.mergeTargetRoomId)
    actions.push('favorite', 'vip');
  return actions;
}

function labelKey(room: ChatRoom, action: RoomMenuAction): string {
  switch (action) {
    case 'pin':
      return room.isPinned ? 'roomList.unpin' : 'roomList.pin';
    case 'markRead':
      return 'roomList.markAllRead';
    case 'favorite':
      return room.isFavorite ? 'roomMenu.unfavorite' : 'roomMenu.favorite';
    default:
      return room.isVip ? 'roomMenu.unvip' : 'roomMenu.vip';
  }
}

interface EntriesProps {
  room: ChatRoom;
  actions: readonly RoomMenuAction[];
  itemClassName: string;
  onAction(room: ChatRoom, action: RoomMenuAction): void;
  onDone?(): void;
}

function RoomMenuEntries({ room, actions, itemClassName, onAction, onDone }: EntriesProps) {
  const { t } = useRowTranslation('chat');
  return (
    <>
      {actions.map((action) => (
        <button
          key={action}
          type="button"
          role="menuitem"
          data-action={action}
          className={itemClassName}
          onClick={(event) => {
            event.stopPropagation();
            onDone?.();
            onAction(room, action);
          }}
        >
          {t(labelKey(room, action))}
        </button>
      ))}
    </>
  );
}

export interface RoomMenuProps {
  room: ChatRoom;
  actions: readonly RoomMenuAction[];
  onAction(room: ChatRoom, action: RoomMenuAction): void;
}

/** The entries shown while the pointer is over the row. */
export function RoomHoverMenu({ room, actions, onAction }: RoomMenuProps) {
  const { t } = useRowTranslation('chat');
  return (
    <div
      className="absolute right-2 top-1 hidden gap-1 group-hover:flex"
      role="menu"
      aria-label={t('roomList.more')}
      data-testid="room-hover-menu"
    >
      <RoomMenuEntries
        room={room}
        actions={actions}
        itemClassName="rounded bg-white px-1 text-[10px] shadow"
        onAction={onAction}
      />
    </div>
  );
}

/** The menu a right-click opens at the pointer; any click elsewhere or Escape closes it. */
export function RoomContextMenu({
  room,
  actions,
  onAction,
  at,
  onClose,
}: RoomMenuProps & { at: { x: number; y: number }; onClose(): void }) {
  const { t } = useRowTranslation('chat');
  const place = useInWindowPlace<HTMLDivElement>(at);
  useEscapeCloses(onClose);
  return (
    <div
      className="fixed inset-0 z-40"
      data-testid="room-context-backdrop"
      onClick={(event) => {
        event.stopPropagation();
        onClose();
      }}
      onContextMenu={(event) => {
        event.preventDefault();
        event.stopPropagation();
        onClose();
      }}
    >
      <div
        ref={place.ref}
        role="menu"
        aria-label={t('roomList.more')}
        data-testid="room-context-menu"
        className="fixed z-50 flex min-w-[8rem] flex-col rounded border bg-white py-1 text-sm shadow-lg"
        style={place.style}
        onClick={(event) => event.stopPropagation()}
      >
        <RoomMenuEntries
          room={room}
          actions={actions}
          itemClassName="px-3 py-1 text-left hover:bg-slate-100"
          onAction={onAction}
          onDone={onClose}
        />
      </div>
    </div>
  );
}
