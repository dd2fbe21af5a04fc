// One room of the list: avatar, name with its marks, the preview or draft, the unread badge and
// the time label, and the row menu. Every text renders as text.
import type { TFunction } from 'i18next';
import { memo, useState, type CSSProperties } from 'react';
import { useRowTranslation } from '@/i18n/useRowTranslation';
import {
  PERSONAL_ROOM_TYPES,
  SYSTEM_ROOM_TYPES,
  isGroupRoom,
  isServiceRoom,
  type ChatRoom,
} from '../chatTypes';
import { isCallEventPreview, roomListLine } from '../messages/previews';
import { isRoomCallRunning } from '@/calls/roomCall';
import { roomDisplayName } from '../roomNames';
import { placeholdersOf } from '../messages/usePlaceholders';
import {
  statusTagOf,
  timeLabelOf,
  unreadBadgeText,
  type RoomTab,
  type TimeLabel,
} from '../roomListRules';
import { ROW_INDEX_ATTRIBUTE } from '../list/usePaddedVirtualRows';
import { RoomAvatar } from './RoomAvatar';
import { RoomContextMenu, RoomHoverMenu, roomMenuActions, type RoomMenuAction } from './RoomMenu';

/** A time label as text; `t` is the chat namespace's. */
function timeLabelText(t: TFunction, label: TimeLabel | null): string {
  if (!label) return '';
  switch (label.kind) {
    case 'today':
      return label.time;
    case 'yesterday':
      return t('roomList.yesterday', { time: label.time });
    case 'dayBefore':
      return t('roomList.dayBefore', { time: label.time });
    case 'weekday':
      return t(`roomList.weekday.${label.day}`);
    default:
      return label.text;
  }
}

export interface RoomRowProps {
  room: ChatRoom;
  tab: RoomTab;
  now: Date;
  selected: boolean;
  ownIds: ReadonlySet<string>;
  /** Names by employee or member id. */
  names?: Readonly<Record<string, string>>;
  /** A row click opens the room; an avatar click opens it with its right panel. */
  onOpen(room: ChatRoom, options?: { expandRightPanel?: boolean }): void;
  onMarkRead(room: ChatRoom): void;
  /** Whether the favourite and VIP entries are offered (the customer directory can write them). */
  marksOffered?: boolean;
  onMenuAction(room: ChatRoom, action: RoomMenuAction): void;
  /** The row's index in the whole list, when the list mounts only some rows. */
  rowIndex?: number;
  /** The row's own style: the margins standing in for the rows the list does not mount. */
  style?: CSSProperties;
}

/** Rows whose props did not change are not rendered again while the list scrolls. */
export const RoomRow = memo(function RoomRow({
  room,
  tab,
  now,
  selected,
  ownIds,
  names = {},
  onOpen,
  onMarkRead,
  marksOffered = false,
  onMenuAction,
  rowIndex,
  style,
}: RoomRowProps) {
  const { t } = useRowTranslation('chat');
  // a long list hands the row's element to another room as it scrolls: the menu closes
  const [menu, setMenu] = useState<{ roomId: string; x: number; y: number } | null>(null);
  // the hover entries exist only while the pointer is over the row: a long list renders its rows
  // again as it scrolls, and entries nobody sees would be most of each row's work
  const [hovered, setHovered] = useState(false);
  if (menu && menu.roomId !== room.id) setMenu(null);
  const menuAt = menu?.roomId === room.id ? menu : null;
  const actions = hovered || menuAt ? roomMenuActions(room, marksOffered) : [];
  const placeholders = placeholdersOf(t);
  const name = roomDisplayName(t, room);
  const label = timeLabelText(t, timeLabelOf(room.updateTime ?? room.time, now));
  const basic = PERSONAL_ROOM_TYPES.has(room.roomType) || SYSTEM_ROOM_TYPES.has(room.roomType);
  const left = isGroupRoom(room) && room.status === 'Delete';
  const unread = room.unreadCount ?? 0;
  const showBadge = unread > 0 && tab !== 'robot' && room.sessionStatus !== 'RobotActive';
  const tag = statusTagOf(room, tab, ownIds);
  const servingName =
    tag?.kind === 'servedBy'
      ? (tag.name ?? (room.agentId ? names[room.agentId] : undefined))
      : undefined;
  const draft = room.hasDraft && room.draftText?.trim() ? room.draftText : null;
  const callBadge = isRoomCallRunning(room.call)
    ? 'running'
    : isCallEventPreview(room.lastMessage)
      ? 'record'
      : null;
  const initial = basic
    ? (room.avatarText ?? Array.from(name)[0] ?? '')
    : (Array.from(name)[0] ?? '');
  return (
    <li
      data-room-id={room.id}
      {...(rowIndex === undefined ? {} : { [ROW_INDEX_ATTRIBUTE]: rowIndex })}
      style={style}
      className={`group relative flex cursor-pointer items-center gap-3 px-3 py-2 ${selected ? 'bg-slate-100' : 'hover:bg-slate-50'} ${left ? 'opacity-50' : ''}`}
      onClick={() => onOpen(room)}
      onContextMenu={(event) => {
        event.preventDefault();
        setMenu({ roomId: room.id, x: event.clientX, y: event.clientY });
      }}
      onMouseEnter={() => setHovered(true)}
      onMouseLeave={() => setHovered(false)}
    >
      <div className="relative h-10 w-10 shrink-0">
        <RoomAvatar
          roomId={room.id}
          avatar={room.avatar}
          basic={basic}
          initial={initial}
          transferRing={Boolean(room.isTransfer && isServiceRoom(room))}
          onClick={() => onOpen(room, { expandRightPanel: true })}
        />
        {room.isFavorite && (
          <span
            className="absolute -bottom-0.5 -left-0.5 text-[10px]"
            aria-label={t('roomList.favorite')}
          >
            ★
          </span>
        )}
        {room.isPinned && (
          <span
            className="absolute -right-0.5 -top-0.5 text-[10px]"
            aria-label={t('roomList.pinned')}
          >
            📌
          </span>
        )}
      </div>
      <div className="min-w-0 flex-1">
        <div className="flex items-center gap-1 text-sm">
          <span className="truncate font-medium" data-testid="room-name">
            {name}
          </span>
          {left && (
            <span className="rounded bg-slate-200 px-1 text-[10px]">{t('roomList.left')}</span>
          )}
          {room.isVip && (
            <span className="rounded bg-amber-100 px-1 text-[10px] text-amber-700">
              {t('roomList.vip')}
            </span>
          )}
          {room.isTransfer && isServiceRoom(room) && (
            <span className="rounded bg-amber-100 px-1 text-[10px]">
              {t('roomList.waitingHandover')}
            </span>
          )}
          {tag?.kind === 'robot' && (
            <span className="rounded bg-sky-100 px-1 text-[10px]">{t('roomList.robotTag')}</span>
          )}
          {tag?.kind === 'servedBy' && (
            <span className="rounded bg-emerald-100 px-1 text-[10px]" data-testid="room-status-tag">
              {servingName ? t('roomList.servedBy', { name: servingName }) : t('roomList.serving')}
            </span>
          )}
          {room.isMuted && (
            <span className="text-[10px] text-slate-400" aria-label={t('roomList.muted')}>
              🔕
            </span>
          )}
        </div>
        <div className="flex min-w-0 items-center gap-1 text-xs text-slate-500">
          {callBadge && (
            <span
              className="shrink-0 rounded bg-emerald-100 px-1 text-[10px] text-emerald-700"
              data-testid="room-call-badge"
            >
              {callBadge === 'running' ? t('roomList.inCall') : t('roomList.callRecord')}
            </span>
          )}
          <div className="truncate" data-testid="room-preview">
            {draft ? (
              <>
                <span className="text-red-500">{t('roomList.draft')}</span>: {draft}
              </>
            ) : (
              roomListLine(room.lastMessage, {
                placeholders,
                emptyText: t('messages.empty'),
                ownIds,
                nameOf: (id) => names[id],
                room,
              })
            )}
          </div>
        </div>
      </div>
      <div className="flex shrink-0 flex-col items-end gap-1">
        <span className="text-[11px] text-slate-400" data-testid="room-time">
          {label}
        </span>
        {showBadge && (
          <button
            type="button"
            className="min-w-[1.25rem] rounded-full bg-red-500 px-1 text-[10px] text-white"
            aria-label={t('roomList.unreadCount', { count: unread })}
            data-testid="room-unread"
            onClick={(event) => {
              event.stopPropagation();
              onMarkRead(room);
            }}
          >
            {unreadBadgeText(unread)}
          </button>
        )}
      </div>
      {hovered && <RoomHoverMenu room={room} actions={actions} onAction={onMenuAction} />}
      {menuAt && (
        <RoomContextMenu
          room={room}
          actions={actions}
          onAction={onMenuAction}
          at={menuAt}
          onClose={() => setMenu(null)}
        />
      )}
    </li>
  );
});
