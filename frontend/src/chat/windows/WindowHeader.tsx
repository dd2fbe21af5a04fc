// A chat window's header: the room's name, the appointed channel, the call and AI suggestion
// icons, the right-panel toggle and the "more" menu (lock, the panel, filter, AI suggestions, the
// system room's entries, close).
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { TFunction } from 'i18next';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import { Sparkles } from 'lucide-react';
import { SYSTEM_ROOM_TYPES, type ChatRoom } from '../chatTypes';
import { toggleSuggestionPanel, useRoomSuggestions } from '../service/aiSuggestionStore';
import { AppointedChannel } from '../service/AppointedChannel';
import { roomDisplayName } from '../roomNames';
import { PANEL_TITLE_KEYS, panelEntryText, type RoomPanel } from './roomPanel';

const log = createLogger('ChatWindowHeader');

export interface WindowHeaderProps {
  room: ChatRoom;
  compact: boolean;
  locked: boolean;
  panel: RoomPanel | null;
  panelOpen: boolean;
  onToggleLock(): void;
  onTogglePanel(): void;
  /** Opens the room's filter panel. */
  onOpenFilter?(): void;
  onClose(): void;
  /** The room's call action, when the room offers calls. */
  callAction?: ReactNode;
  /** The room's mini-app actions. */
  pexoActions?: ReactNode;
}

/** The name shown for a room: a task room shows its task's name; `t` is the chat namespace's. */
export function windowTitleOf(t: TFunction, room: ChatRoom): string {
  const taskName = room.taskInfo?.name;
  if (room.roomType === 'BUSINESS' && typeof taskName === 'string' && taskName.trim())
    return taskName;
  return roomDisplayName(t, room);
}

export function WindowHeader(props: WindowHeaderProps) {
  const { t } = useTranslation('chat');
  const [menuOpen, setMenuOpen] = useState(false);
  const menuRef = useRef<HTMLDivElement>(null);
  const { room, panel, panelOpen } = props;

  useEffect(() => {
    if (!menuOpen) return;
    const close = (event: MouseEvent) => {
      if (!menuRef.current?.contains(event.target as Node)) setMenuOpen(false);
    };
    document.addEventListener('mousedown', close);
    return () => document.removeEventListener('mousedown', close);
  }, [menuOpen]);

  const panelTitle = panel ? t(PANEL_TITLE_KEYS[panel]) : null;
  const panelEntry = panelEntryText(t, panel, panelOpen);
  const choose = (run: () => void) => () => {
    setMenuOpen(false);
    run();
  };
  const system = SYSTEM_ROOM_TYPES.has(room.roomType);
  const suggestions = useRoomSuggestions(room.id);
  const suggestionsLabel = t(
    suggestions.shown ? 'serviceWindow.ai.menuOff' : 'serviceWindow.ai.menuOn',
  );

  return (
    <header
      className={`flex shrink-0 items-center gap-2 border-b bg-white px-3 ${props.compact ? 'h-10' : 'h-12'}`}
      data-testid="chat-window-header"
      data-compact={props.compact ? 'true' : 'false'}
    >
      <h2 className="min-w-0 flex-1 truncate text-sm font-medium" data-testid="chat-window-title">
        {windowTitleOf(t, room)}
      </h2>
      {props.pexoActions}
      <AppointedChannel room={room} />
      {props.locked && (
        <span className="text-xs text-amber-600" data-testid="window-locked">
          🔒
        </span>
      )}
      {props.callAction}
      {suggestions.eligible && (
        <button
          type="button"
          className={`rounded p-1 hover:bg-slate-100 ${suggestions.shown ? 'text-emerald-600' : 'text-slate-500'}`}
          title={suggestionsLabel}
          aria-label={suggestionsLabel}
          aria-pressed={suggestions.shown}
          data-testid="ai-suggestion-toggle"
          onClick={() => toggleSuggestionPanel(room.id)}
        >
          <Sparkles size={16} aria-hidden />
        </button>
      )}
      {panel && (
        <button
          type="button"
          className="rounded px-2 py-1 text-xs text-slate-600 hover:bg-slate-100"
          title={panelEntry}
          aria-pressed={panelOpen}
          data-testid="panel-toggle"
          onClick={props.onTogglePanel}
        >
          {panelTitle}
        </button>
      )}
      <div className="relative" ref={menuRef}>
        <button
          type="button"
          className="rounded px-2 py-1 text-slate-600 hover:bg-slate-100"
          aria-label={t('windows.more')}
          aria-haspopup="menu"
          aria-expanded={menuOpen}
          data-testid="window-more"
          onClick={() => setMenuOpen((open) => !open)}
        >
          ⋯
        </button>
        {menuOpen && (
          <div
            role="menu"
            className="absolute right-0 z-20 mt-1 w-40 rounded border bg-white py-1 text-sm shadow"
          >
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1 text-left hover:bg-slate-100"
              onClick={choose(props.onToggleLock)}
            >
              {props.locked ? t('windows.unlock') : t('windows.lock')}
            </button>
            {panel && (
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1 text-left hover:bg-slate-100"
                onClick={choose(props.onTogglePanel)}
              >
                {panelEntry}
              </button>
            )}
            {props.onOpenFilter && (
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1 text-left hover:bg-slate-100"
                onClick={choose(props.onOpenFilter)}
              >
                {t('media.filter.title')}
              </button>
            )}
            {suggestions.eligible && (
              <button
                type="button"
                role="menuitem"
                className="block w-full px-3 py-1 text-left hover:bg-slate-100"
                onClick={choose(() => toggleSuggestionPanel(room.id))}
              >
                {suggestionsLabel}
              </button>
            )}
            {system &&
              (['systemNotifications', 'permissions'] as const).map((entry) => (
                <button
                  key={entry}
                  type="button"
                  role="menuitem"
                  className="block w-full px-3 py-1 text-left hover:bg-slate-100"
                  onClick={choose(() =>
                    log.info('system room menu entry', { entry, roomId: room.id }),
                  )}
                >
                  {t(`windows.${entry}`)}
                </button>
              ))}
            <button
              type="button"
              role="menuitem"
              className="block w-full px-3 py-1 text-left text-red-600 hover:bg-slate-100"
              onClick={choose(props.onClose)}
            >
              {t('windows.close')}
            </button>
          </div>
        )}
      </div>
    </header>
  );
}
