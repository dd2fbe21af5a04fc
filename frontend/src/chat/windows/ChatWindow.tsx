// One chat window: header, message list, the read-only notice or composer, and the right panel.
import { useCallback, useEffect, useRef, useState, type MouseEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { RoomCallBanner, RoomCallJoinDialog } from '@/calls/room/RoomCallBanner';
import { RoomCallHeaderButton } from '@/calls/room/RoomCallHeaderButton';
import { RoomCallInvitationDialog } from '@/calls/room/RoomCallInvitationDialog';
import { RoomCallWindow } from '@/calls/room/RoomCallWindow';
import { useRoomCallControl } from '@/calls/room/useRoomCallControl';
import { createLogger } from '@/lib/logger';
import { PexoEmbedPanel } from '@/pexo/chat/PexoEmbedPanel';
import { PexoHeaderActions } from '@/pexo/chat/PexoHeaderActions';
import { PexoSidePanel } from '@/pexo/chat/PexoSidePanel';
import { SharePickerDialog } from '@/pexo/chat/SharePickerDialog';
import { usePexoRoom } from '@/pexo/chat/usePexoRoom';
import { CARD_OFFSET, CustomerTaskCard, useCustomerTasks } from '@/tasks/ui/CustomerTasks';
import { tenantOperations } from '@/tenant/tenantOperations';
import { useTenantStore } from '@/tenant/tenantStore';
import { useRoomListStore } from '../stores/roomListStore';
import { useWindowStore, closeWindow, toggleWindowLock } from '../stores/windowStore';
import { isServiceRoom } from '../chatTypes';
import { useViewer } from '../messages/useViewer';
import { AiSuggestions } from '../service/AiSuggestions';
import { customerIdOf } from '../service/endFacts';
import { ConsultPanel } from '../service/ConsultPanel';
import { toggleSuggestionPanel, useRoomSuggestions } from '../service/aiSuggestionStore';
import { useConsultStore } from '../service/consultStore';
import { TransferReminders } from '../service/TransferReminders';
import { WindowServiceBar } from '../service/WindowServiceBar';
import type { MessageRowItem } from '../list/MessageList';
import { renderMessageRow } from '../list/MessageRow';
import { FilterPanel } from '../filter/FilterPanel';
import { closeRightPanel, openRightPanel, panelShareOf, useWindowPanelStore } from './panelStore';
import { readOnlyNoticeOf } from './readOnlyNotice';
import { RightPanel } from './RightPanel';
import { panelEntryText, roomPanelOf } from './roomPanel';
import { useShowRoom } from './shownRooms';
import type { TaskRoomView } from './taskRoomView';
import { activateWindow } from './windowActions';
import { WindowFooter, type WindowFooterProps } from './WindowFooter';
import { WindowHeader } from './WindowHeader';
import { WindowMessages } from './WindowMessages';
import { MIN_WINDOW_WIDTH, RIGHT_PANEL_MIN_WIDTH } from './windowRules';
import { useFrameWidth, useWidthFact, WithFrameWidth } from './frameWidth';
import { useRowRoom } from './rowRoom';

export interface ChatWindowProps {
  roomId: string;
  widthPercent: number;
  /** The window's place from the left. */
  order: number;
  compact: boolean;
  /** Ids of the windows shown, among which the locks are counted. */
  shownIds: readonly string[];
  onOpenRoom(roomId: string): Promise<void>;
  /** Closed during its room's call: only the call goes on showing. */
  hiddenCallMode?: boolean;
  /** A task room's summary, remote-change state and send (the tasks screen). */
  task?: TaskRoomView;
}

const log = createLogger('ChatWindow');

function useAllowLineGroupSend(tenantId: string | undefined): boolean | undefined {
  return useTenantStore((state) => {
    const id = tenantId ?? state.context?.currentTenantId;
    return id ? state.personalTenantChannelLists[id]?.line?.allowLineGroupSend : undefined;
  });
}

export function ChatWindow(props: ChatWindowProps) {
  const { t } = useTranslation('chat');
  const { roomId, task } = props;
  const room = useRoomListStore((state) => state.roomSnapshotsById[roomId]);
  const locked = useWindowStore((state) => state.lockedWindowIds.includes(roomId));
  const panelOpen = useWindowPanelStore((state) => state.panelRoomId === roomId);
  useWindowPanelStore((state) => state.shareByRoom[roomId]);
  const allowLineGroupSend = useAllowLineGroupSend(room?.tenantId);
  const call = useRoomCallControl(roomId, props.hiddenCallMode);
  useShowRoom(roomId, room !== undefined && !props.hiddenCallMode);
  const serviceRoom = room && isServiceRoom(room) ? room : null;
  const customerTasks = useCustomerTasks({
    roomId: serviceRoom?.id,
    customerId: serviceRoom ? customerIdOf(serviceRoom) : null,
  });
  const frameRef = useRef<HTMLElement>(null);
  const frameWidth = useFrameWidth(frameRef);
  // a compact window lays the panel over the conversation
  const overlay = useWidthFact(
    frameWidth,
    (width) => width > 0 && width < MIN_WINDOW_WIDTH + RIGHT_PANEL_MIN_WIDTH,
  );
  const [filterOpen, setFilterOpen] = useState(false);
  useEffect(() => setFilterOpen(false), [roomId]);
  const pexo = usePexoRoom(room);
  const consultOpen = useConsultStore((state) => state.byRoom[roomId]?.open === true);
  const suggestions = useRoomSuggestions(roomId);

  // a LINE group can be written to only when the tenant's LINE channel allows it
  const isLineGroup = room?.roomType === 'LINE_GROUP';
  const tenantId = room?.tenantId ?? useTenantStore.getState().context?.currentTenantId;
  useEffect(() => {
    if (!isLineGroup || !tenantId || allowLineGroupSend !== undefined) return;
    tenantOperations()
      .getPersonalTenantChannelList(tenantId)
      .catch((error: unknown) => log.warn('channel list failed', { error: String(error) }));
  }, [isLineGroup, tenantId, allowLineGroupSend]);

  // the same function while the room (as the rows see it) and the viewer stay the same, so a new
  // page or a refresh of the room's list facts re-renders no mounted row; the rows share the
  // window's viewer
  const viewer = useViewer();
  const rowRoom = useRowRoom(room);
  const renderMessage = useCallback(
    (item: MessageRowItem, isHighlighted: boolean) =>
      rowRoom ? renderMessageRow(item, rowRoom, viewer, isHighlighted) : null,
    [rowRoom, viewer],
  );

  if (!room) return null;
  const openCallRoom = () => void props.onOpenRoom(roomId);
  if (props.hiddenCallMode) return <RoomCallWindow control={call} onOpenRoom={openCallRoom} />;
  const panel = roomPanelOf(room);
  const notice = readOnlyNoticeOf(room, { allowLineGroupSend, taskClosed: task?.closed });

  const activate = (event: MouseEvent) => {
    if ((event.target as HTMLElement).closest('button, a, [role="menuitem"], [role="separator"]'))
      return;
    void activateWindow(roomId);
  };
  const toggleLock = () => {
    if (!locked && !toggleWindowLock(roomId, props.shownIds)) toast.error(t('windows.lockLimit'));
    else if (locked) toggleWindowLock(roomId, props.shownIds);
  };
  const togglePanel = () => (panelOpen ? closeRightPanel() : openRightPanel(roomId));
  const suggestionsEntry = suggestions.eligible
    ? {
        label: t(suggestions.shown ? 'serviceWindow.ai.menuOff' : 'serviceWindow.ai.menuOn'),
        run: () => toggleSuggestionPanel(roomId),
      }
    : undefined;
  const composer: WindowFooterProps['composer'] = {
    ...(task && {
      sendHandler: task.sendHandler,
      placeholder: task.placeholder,
      pasteMediaDisabled: task.pasteMediaDisabled,
    }),
    // while the AI consult is open the composer writes to the AI
    ...(consultOpen && isServiceRoom(room) && { placeholder: t('composer.consultPlaceholder') }),
    compact: props.compact,
    windowMenu: props.compact
      ? {
          aiSuggestion: suggestionsEntry,
          details: panel
            ? { label: panelEntryText(t, panel, panelOpen), run: togglePanel }
            : undefined,
          filter: { label: t('media.filter.title'), run: () => setFilterOpen(true) },
        }
      : undefined,
  };

  return (
    <section
      ref={frameRef}
      className="relative flex h-full min-w-0 flex-col border-l bg-slate-50"
      style={{ width: `${props.widthPercent}%`, minWidth: MIN_WINDOW_WIDTH, order: props.order }}
      data-testid="chat-window"
      data-room-id={roomId}
      onMouseDown={activate}
    >
      <WindowHeader
        room={room}
        compact={props.compact}
        locked={locked}
        panel={panel}
        panelOpen={panelOpen}
        onToggleLock={toggleLock}
        onTogglePanel={togglePanel}
        onOpenFilter={() => setFilterOpen(true)}
        onClose={() => closeWindow(roomId)}
        callAction={<RoomCallHeaderButton control={call} />}
        pexoActions={<PexoHeaderActions room={room} placements={pexo} />}
      />
      <RoomCallWindow control={call} onOpenRoom={openCallRoom} />
      <WindowServiceBar room={room} onOpenRoom={(id) => void props.onOpenRoom(id)} />
      <RoomCallBanner control={call} />
      <RoomCallJoinDialog control={call} />
      <RoomCallInvitationDialog control={call} roomId={roomId} writable={!notice} />
      <div className="relative flex min-h-0 flex-1">
        <div
          className="relative flex min-h-0 min-w-0 flex-1 flex-col"
          style={{ minWidth: overlay ? 0 : MIN_WINDOW_WIDTH }}
        >
          <PexoEmbedPanel room={room} items={pexo.embed} />
          {customerTasks.length > 0 && (
            <>
              <CustomerTaskCard
                tasks={customerTasks}
                onShowAll={() => openRightPanel(roomId, 'tasks')}
              />
              <div className="shrink-0" style={{ height: CARD_OFFSET }} />
            </>
          )}
          {task?.summary}
          {task?.remoteNotice && (
            <p
              role="status"
              className="shrink-0 bg-amber-50 px-3 py-2 text-sm text-amber-800"
              data-testid="task-remote-notice"
            >
              {task.remoteNotice}
            </p>
          )}
          <WindowMessages room={room} renderMessage={renderMessage} />
          {isServiceRoom(room) && <ConsultPanel room={room} />}
          {isServiceRoom(room) && <AiSuggestions room={room} />}
          <WindowFooter
            room={room}
            notice={notice}
            onOpenRoom={props.onOpenRoom}
            onInviteCall={call.invitationAvailable ? () => call.setInvitationOpen(true) : undefined}
            composer={composer}
          />
        </div>
        {room.roomType === 'SERVICE_MEMBER' && (
          <TransferReminders room={room} onOpenRoom={props.onOpenRoom} />
        )}
        {filterOpen && <FilterPanel room={room} onClose={() => setFilterOpen(false)} />}
        {panel !== 'customerProfile' && (
          <WithFrameWidth width={frameWidth}>
            {(width) => <PexoSidePanel roomId={roomId} width={Math.round(width * 0.4)} />}
          </WithFrameWidth>
        )}
        {panelOpen && panel && (
          <WithFrameWidth width={frameWidth}>
            {(width) => (
              <RightPanel
                roomId={roomId}
                panel={panel}
                share={panelShareOf(roomId)}
                windowWidth={width}
                overlay={overlay}
                onClose={closeRightPanel}
                onOpenRoom={props.onOpenRoom}
              />
            )}
          </WithFrameWidth>
        )}
      </div>
      <SharePickerDialog roomId={roomId} />
    </section>
  );
}
