// The service bar of a room being served: the team room shortcut with its unread badge, the AI
// consult entry, and on the right who serves with the duration and what the user may do.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useRoomListStore } from '../stores/roomListStore';
import type { ChatRoom } from '../chatTypes';
import { EndServiceDialog, type EndServiceFacts } from './EndServiceDialog';
import { HandoverAction } from './HandoverAction';
import {
  chooseSendIdentity,
  loadIdentities,
  selectedIdentityOf,
  useIdentityStore,
} from './identityStore';
import { badgeText, formatDuration, serviceBarCase, type Me } from './serviceRules';

/** HH:MM:SS since the service started (or since first shown), ticking every second. */
function useDuration(startedAt: number | null | undefined, running: boolean): string {
  const [shownAt] = useState(() => Date.now());
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    if (!running) return undefined;
    const timer = setInterval(() => setNow(Date.now()), 1000);
    return () => clearInterval(timer);
  }, [running]);
  return formatDuration(now - (startedAt ?? shownAt));
}

export interface ServiceBarProps {
  room: ChatRoom;
  me: Me;
  /** Opens a room in the window layout (the team room shortcut). */
  openRoom(roomId: string): void;
  /** Present when the room's check allows the consult; opens its panel. */
  onConsult?: () => void;
  /** What the end dialog needs of the customer and the service number's labels. */
  endFacts: EndServiceFacts;
  /** A connected call from this room blocks ending and handing over. */
  callConnected?: boolean;
}

export function ServiceBar({
  room,
  me,
  openRoom,
  onConsult,
  endFacts,
  callConnected = false,
}: ServiceBarProps) {
  const { t } = useTranslation('chat');
  const barCase = serviceBarCase(room, me);
  const teamRoom = useRoomListStore((state) =>
    state.rooms.find((entry) => entry.roomType === 'SERVICE_MEMBER'),
  );
  const identities = useIdentityStore(
    (state) => (room.serviceNumberId && state.byServiceNumber[room.serviceNumberId]) || null,
  );
  const mode = useIdentityStore((state) => state.modeByRoom[room.id]);
  const [ending, setEnding] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const duration = useDuration(room.serviceStartedAt, barCase !== null);

  useEffect(() => {
    if (barCase === 'secretary-self' && room.serviceNumberId && !identities)
      void loadIdentities(room.serviceNumberId);
  }, [barCase, room.serviceNumberId, identities]);

  if (!barCase) return null;
  const unread = teamRoom?.unreadCount ?? 0;
  const selected = selectedIdentityOf(room.id);
  const serving = mode ?? (me.role === 'owner' ? 'owner' : 'assistant');
  const endButton = (label: string) => (
    <button
      type="button"
      disabled={callConnected}
      className="rounded border px-2 py-0.5 text-xs disabled:opacity-50"
      onClick={() => setEnding(true)}
    >
      {label}
    </button>
  );

  return (
    <div
      className="flex items-center justify-between gap-2 border-b px-3 py-1 text-sm"
      data-testid="service-bar"
    >
      <div className="flex items-center gap-2">
        <button
          type="button"
          title={t('service.teamShortcut')}
          className="relative rounded border px-2 py-0.5 text-xs"
          onClick={() => (teamRoom ? openRoom(teamRoom.id) : toast.error(t('service.noTeamRoom')))}
        >
          {t('service.teamShortcut')}
          {unread > 0 && (
            <span className="ml-1 rounded-full bg-red-500 px-1 text-white">
              {badgeText(unread)}
            </span>
          )}
        </button>
        {onConsult && (
          <button type="button" className="rounded border px-2 py-0.5 text-xs" onClick={onConsult}>
            {t('service.consultEntry')}
          </button>
        )}
      </div>
      <div className="flex items-center gap-2">
        <HandoverAction room={room} me={me} callConnected={callConnected} />
        {barCase === 'owner-self' && endButton(t('service.endService'))}
        {barCase === 'secretary-self' && (
          <div className="relative flex items-center gap-2">
            <button
              type="button"
              aria-haspopup="menu"
              aria-expanded={menuOpen}
              title={t('service.identityMenu')}
              className="rounded border px-2 py-0.5 text-xs"
              onClick={() => setMenuOpen((open) => !open)}
            >
              {t(serving === 'owner' ? 'service.ownerIdentity' : 'service.assistantIdentity')}
            </button>
            <span aria-label={t('service.duration')}>{duration}</span>
            {menuOpen && (
              <div
                role="menu"
                className="absolute right-0 top-6 z-10 flex flex-col rounded border bg-white shadow"
              >
                {(identities ?? []).length > 0
                  ? identities!.map((identity) => (
                      <button
                        key={identity.id}
                        type="button"
                        role="menuitem"
                        disabled={selected?.id === identity.id && mode !== undefined}
                        className="px-3 py-1 text-left disabled:opacity-50"
                        onClick={() => {
                          chooseSendIdentity(
                            room.id,
                            identity.type === 'Boss' ? 'owner' : 'assistant',
                            identity.id,
                          );
                          setMenuOpen(false);
                        }}
                      >
                        {t('service.useIdentity', { name: identity.name })}
                      </button>
                    ))
                  : (['assistant', 'owner'] as const).map((next) => (
                      <button
                        key={next}
                        type="button"
                        role="menuitem"
                        disabled={serving === next}
                        className="px-3 py-1 text-left disabled:opacity-50"
                        onClick={() => {
                          chooseSendIdentity(room.id, next);
                          setMenuOpen(false);
                        }}
                      >
                        {t(next === 'owner' ? 'service.useOwner' : 'service.useAssistant')}
                      </button>
                    ))}
                <button
                  type="button"
                  role="menuitem"
                  className="px-3 py-1 text-left"
                  onClick={() => {
                    setMenuOpen(false);
                    setEnding(true);
                  }}
                >
                  {t('service.endService')}
                </button>
              </div>
            )}
          </div>
        )}
        {barCase === 'owner-other' && (
          <>
            <span>{room.agentName}</span>
            {endButton(t('service.endOthers'))}
          </>
        )}
        {barCase === 'watch' && <span>{room.agentName}</span>}
      </div>
      {ending && (
        <EndServiceDialog room={room} open onClose={() => setEnding(false)} facts={endFacts} />
      )}
    </div>
  );
}
