// The floating call window of team and task rooms: movable, resizable, maximisable, minimised
// to a bar; while the user shares the screen, a column of members and the share pill.
import {
  GripHorizontal,
  Loader2,
  Maximize2,
  MessageSquare,
  Minimize2,
  Minus,
  Phone,
} from 'lucide-react';
import {
  memo,
  useCallback,
  useEffect,
  useRef,
  useState,
  type PointerEvent as ReactPointerEvent,
} from 'react';
import { CallControls } from './CallControls';
import { IconButton } from './IconButton';
import { membersHeight, MEMBERS_WIDTH } from './callView';
import {
  defaultGeometry,
  fillViewport,
  placeWithin,
  resizeWithin,
  type WindowGeometry,
} from './geometry';
import { LocalSharePill } from './LocalSharePill';
import { useShallowStable, type PanelCallbacks } from './panelCallbacks';
import type { PanelModel } from './panelModel';
import { ParticipantTile } from './ParticipantTile';
import { StageView } from './StageView';
import { useViewport } from './useViewport';
import { useFixedTexts } from './panelTexts';

function Tiles({ model, className }: { model: PanelModel; className?: string }) {
  const { view, localIdentity } = model;
  const labels = model.tileLabels;
  return (
    <>
      {view.participants.map((participant) => (
        <ParticipantTile
          key={participant.identity}
          labels={labels}
          participant={participant}
          cameraTrack={view.cameraOf.get(participant.identity) ?? null}
          nativeCamera={model.nativeStages}
          isLocal={participant.identity === localIdentity}
          presenting={view.presentingParticipant?.identity === participant.identity}
          onCameraSurface={model.cameraSurface}
          className={className}
        />
      ))}
    </>
  );
}

/** Follows one pointer drag from `start`, reporting the distance moved. */
function followDrag(start: ReactPointerEvent, onMove: (dx: number, dy: number) => void): void {
  const x0 = start.clientX;
  const y0 = start.clientY;
  const move = (event: PointerEvent) => onMove(event.clientX - x0, event.clientY - y0);
  const end = () => {
    window.removeEventListener('pointermove', move);
    window.removeEventListener('pointerup', end);
  };
  window.addEventListener('pointermove', move);
  window.addEventListener('pointerup', end);
}

interface RecordingState {
  active: boolean;
  pending: boolean;
  enabled: boolean;
  canStart: boolean;
  canStop: boolean;
}

function RecordingControls({
  recording,
  callbacks,
}: {
  recording: RecordingState;
  callbacks: PanelCallbacks;
}) {
  const { text } = useFixedTexts();
  if (recording.active) {
    return (
      <>
        <span className="flex items-center gap-1 text-xs text-red-400">
          <span className="h-2 w-2 animate-pulse rounded-full bg-red-500" />
          {text('callRecording.active')}
        </span>
        <button
          type="button"
          disabled={!recording.canStop || recording.pending}
          onClick={callbacks.stopRecording}
          className="rounded px-2 py-0.5 text-xs hover:bg-slate-700 disabled:opacity-50"
        >
          {text('callRecording.end')}
        </button>
      </>
    );
  }
  if (!recording.enabled || !recording.canStart) return null;
  return (
    <button
      type="button"
      disabled={recording.pending}
      onClick={callbacks.startRecording}
      className="flex items-center gap-1 rounded px-2 py-0.5 text-xs hover:bg-slate-700 disabled:opacity-50"
    >
      {recording.pending && <Loader2 size={12} className="animate-spin" />}
      {recording.pending ? text('callRecording.starting') : text('callRecording.start')}
    </button>
  );
}

interface HeaderProps {
  statusText: string;
  timerText: string;
  recording: RecordingState;
  canOpenRoom: boolean;
  maximized: boolean;
  callbacks: PanelCallbacks;
  onStartMove(event: ReactPointerEvent): void;
  onToggleMaximized(): void;
}

/** The window's title bar: the drag handle with the state and timer, recording and buttons. */
const WindowHeader = memo(function WindowHeader({
  statusText,
  timerText,
  recording,
  canOpenRoom,
  maximized,
  callbacks,
  onStartMove,
  onToggleMaximized,
}: HeaderProps) {
  const { text } = useFixedTexts();
  return (
    <header className="flex items-center gap-2 border-b border-slate-700 px-3 py-2">
      <span
        role="button"
        tabIndex={-1}
        aria-label={text('callPanel.window.drag')}
        onPointerDown={onStartMove}
        data-drag-handle
        className="flex flex-1 cursor-move items-center gap-2"
      >
        <GripHorizontal size={14} />
        <span className="text-sm">{statusText}</span>
        <span className="font-mono text-sm">{timerText}</span>
      </span>
      <RecordingControls recording={recording} callbacks={callbacks} />
      {canOpenRoom && (
        <IconButton
          label={text('callPanel.window.openRoom')}
          onClick={callbacks.openRoom}
          className="rounded p-1 hover:bg-slate-700"
        >
          <MessageSquare size={14} />
        </IconButton>
      )}
      <IconButton
        label={maximized ? text('callPanel.window.unmaximize') : text('callPanel.window.maximize')}
        onClick={onToggleMaximized}
        className="rounded p-1 hover:bg-slate-700"
      >
        {maximized ? <Minimize2 size={14} /> : <Maximize2 size={14} />}
      </IconButton>
      <IconButton
        label={text('callPanel.window.minimize')}
        onClick={callbacks.minimize}
        className="rounded p-1 hover:bg-slate-700"
      >
        <Minus size={14} />
      </IconButton>
    </header>
  );
});

export function TeamCallWindow({ model }: { model: PanelModel }) {
  const { t, text } = model.texts;
  const { props, view } = model;
  const viewport = useViewport();
  const [geometry, setGeometry] = useState<WindowGeometry>(() => defaultGeometry(viewport));
  const [maximized, setMaximized] = useState(false);
  const remembered = useRef<WindowGeometry | null>(null);
  const restoreLabel = props.restoreLabel ?? text('callPanel.window.restore');
  const shown = maximized ? fillViewport(viewport) : geometry;
  const placementKey = `${shown.left},${shown.top},${shown.width},${shown.height}`;
  const { surfacesMoved } = model;
  useEffect(() => {
    surfacesMoved(placementKey);
  }, [surfacesMoved, placementKey]);
  const startMove = useCallback(
    (event: ReactPointerEvent) => {
      if (maximized) return;
      const from = geometry;
      followDrag(event, (dx, dy) =>
        setGeometry(placeWithin({ ...from, left: from.left + dx, top: from.top + dy }, viewport)),
      );
    },
    [maximized, geometry, viewport],
  );
  const toggleMaximized = useCallback(() => {
    if (maximized) {
      setGeometry(placeWithin(remembered.current ?? geometry, viewport));
      setMaximized(false);
    } else {
      remembered.current = geometry;
      setMaximized(true);
    }
  }, [maximized, geometry, viewport]);
  const recording = useShallowStable({
    active: props.recordingActive,
    pending: props.recordingPending,
    enabled: props.recordingEnabled,
    canStart: props.onStartRecording !== undefined,
    canStop: props.onStopRecording !== undefined,
  });

  if (props.minimized) {
    return (
      <div
        className="fixed bottom-4 left-4 z-50 flex items-center gap-2 rounded-full bg-slate-900 px-3 py-2 text-white shadow-lg"
        data-call-minimized
      >
        <Phone size={16} className="text-emerald-400" />
        <span className="font-mono text-sm">{model.timerText}</span>
        <IconButton
          label={restoreLabel}
          onClick={props.onRestore}
          className="rounded p-1 hover:bg-slate-700"
        >
          <Maximize2 size={14} />
        </IconButton>
      </div>
    );
  }

  if (view.layout === 'local-share') {
    const height = Math.min(viewport.height - 78, membersHeight(view.participants.length));
    return (
      <>
        <div
          data-call-members-column
          className="fixed z-50 flex flex-col gap-2 overflow-auto rounded-lg bg-slate-900/90 p-2"
          style={{ right: 12, top: 66, width: MEMBERS_WIDTH, height }}
        >
          <Tiles model={model} className="h-[128px] shrink-0" />
        </div>
        <LocalSharePill model={model} />
      </>
    );
  }

  const startResize = (event: ReactPointerEvent) => {
    if (maximized) return;
    const from = geometry;
    followDrag(event, (dx, dy) =>
      setGeometry(resizeWithin(from, from.width + dx, from.height + dy, viewport)),
    );
  };
  const stagePlaceholder = text('callPanel.stage.waiting');
  const presentable = view.presentableVideo;

  return (
    <>
      <section
        data-call-window
        aria-label={model.statusText}
        className="fixed z-50 flex flex-col overflow-hidden rounded-xl bg-slate-900 text-white shadow-2xl"
        style={{ left: shown.left, top: shown.top, width: shown.width, height: shown.height }}
      >
        <WindowHeader
          statusText={model.statusText}
          timerText={model.timerText}
          recording={recording}
          canOpenRoom={props.onOpenRoom !== undefined}
          maximized={maximized}
          callbacks={model.callbacks}
          onStartMove={startMove}
          onToggleMaximized={toggleMaximized}
        />
        <div className="flex min-h-0 flex-1 gap-2 p-2">
          {view.layout === 'remote-share' ? (
            <>
              <div className="flex min-w-0 flex-1 flex-col gap-1">
                <h3 className="text-sm">{model.stageTitle}</h3>
                <StageView
                  model={model}
                  track={presentable?.source === 'screen_share' ? presentable : null}
                  placeholder={stagePlaceholder}
                  className="flex-1"
                />
              </div>
              <div
                className="flex w-[160px] shrink-0 flex-col gap-2 overflow-auto"
                data-call-tiles-column
              >
                <Tiles model={model} className="h-[110px] shrink-0" />
              </div>
            </>
          ) : (
            <div className="flex min-h-0 flex-1 flex-col gap-2 overflow-auto">
              <div
                data-call-grid
                data-columns={view.gridColumns}
                className="grid gap-2"
                style={{ gridTemplateColumns: `repeat(${view.gridColumns}, minmax(0, 1fr))` }}
              >
                <Tiles model={model} className="aspect-video" />
              </div>
              {presentable && presentable.source !== 'camera' && (
                <div className="flex min-h-[160px] flex-1 flex-col gap-1">
                  <h3 className="text-sm">
                    {presentable.source === 'screen_share'
                      ? model.stageTitle
                      : t('callPanel.stage.cameraOf', { name: view.presenterName ?? '' })}
                  </h3>
                  <StageView
                    model={model}
                    track={presentable}
                    placeholder={stagePlaceholder}
                    className="flex-1"
                  />
                </div>
              )}
            </div>
          )}
        </div>
        <footer className="border-t border-slate-700">
          <CallControls
            state={model.controls}
            callbacks={model.callbacks}
            menuOpen={model.menuOpen}
            onMenuOpenChange={model.setMenuOpen}
          />
        </footer>
        <span
          role="button"
          tabIndex={-1}
          aria-label={text('callPanel.window.resize')}
          data-resize-handle
          onPointerDown={startResize}
          className="absolute bottom-0 right-0 h-4 w-4 cursor-se-resize"
        />
      </section>
      {view.localSharing && <LocalSharePill model={model} />}
    </>
  );
}
