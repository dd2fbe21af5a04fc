// The right panel beside a conversation: its title, the divider that resizes it (its share of
// the window, 0.3 to 0.7, the conversation keeping at least 420 px) and its content.
import { useRef, type PointerEvent as ReactPointerEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { PersonalHome } from '@/tenant/ui/PersonalHome';
import { TenantManagementPanel } from '@/tenant/admin';
import { LineGroupMembers } from '../service/LineGroupMembers';
import { ServiceRoomProfile } from '../service/ServiceRoomProfile';
import { PANEL_TITLE_KEYS, type RoomPanel } from './roomPanel';
import { setPanelShare } from './panelStore';
import { openWindow } from './windowActions';
import { MIN_WINDOW_WIDTH, PANEL_DIVIDER_WIDTH } from './windowRules';

export interface RightPanelProps {
  roomId: string;
  panel: RoomPanel;
  share: number;
  /** The window's width; the panel overlays the conversation in compact windows. */
  windowWidth: number;
  overlay: boolean;
  onClose(): void;
  /** Opens another room (a group customer's); the window layout's own open by default. */
  onOpenRoom?(roomId: string): Promise<void>;
}

export function panelWidthOf(share: number, windowWidth: number): number {
  return Math.max(
    0,
    Math.min(share * windowWidth, windowWidth - MIN_WINDOW_WIDTH - PANEL_DIVIDER_WIDTH),
  );
}

export function RightPanel(props: RightPanelProps) {
  const { t } = useTranslation('chat');
  const frameRef = useRef<HTMLDivElement>(null);
  const width = props.overlay
    ? Math.round(props.share * props.windowWidth)
    : Math.round(panelWidthOf(props.share, props.windowWidth));

  const startDrag = (event: ReactPointerEvent<HTMLDivElement>) => {
    const host = frameRef.current?.parentElement;
    if (!host) return;
    event.currentTarget.setPointerCapture(event.pointerId);
    const move = (moved: PointerEvent) => {
      const rect = host.getBoundingClientRect();
      if (rect.width > 0) setPanelShare(props.roomId, (rect.right - moved.clientX) / rect.width);
    };
    const target = event.currentTarget;
    const stop = () => {
      target.removeEventListener('pointermove', move);
      target.removeEventListener('pointerup', stop);
    };
    target.addEventListener('pointermove', move);
    target.addEventListener('pointerup', stop);
  };

  return (
    <div
      ref={frameRef}
      className={`flex h-full shrink-0 bg-white ${props.overlay ? 'absolute right-0 top-0 z-10 shadow-lg' : ''}`}
      style={{ width }}
      data-testid="right-panel"
    >
      <div
        role="separator"
        aria-orientation="vertical"
        aria-label={t('windows.resizePanel')}
        className="w-1 shrink-0 cursor-col-resize bg-slate-200 hover:bg-emerald-300"
        onPointerDown={startDrag}
      />
      <div className="flex min-w-0 flex-1 flex-col">
        <div className="flex h-12 shrink-0 items-center border-b px-3">
          <h3 className="flex-1 text-sm font-medium">{t(PANEL_TITLE_KEYS[props.panel])}</h3>
          <button type="button" className="text-xs text-slate-500" onClick={props.onClose}>
            {t('windows.closePanel')}
          </button>
        </div>
        <div className="min-h-0 flex-1 overflow-y-auto">
          {props.panel === 'myHome' && <PersonalHome />}
          {props.panel === 'teamHome' && <TenantManagementPanel host="team-room" />}
          {props.panel === 'customerProfile' && <ServiceRoomProfile roomId={props.roomId} />}
          {props.panel === 'lineGroupMembers' && (
            <LineGroupMembers
              roomId={props.roomId}
              onOpenRoom={props.onOpenRoom ?? ((roomId) => openWindow(roomId))}
            />
          )}
        </div>
      </div>
    </div>
  );
}
