// The call-share controls window: a pill with the timer that expands into the call's buttons.
// The whole page moves the window.
import { ChevronDown, ChevronUp } from 'lucide-react';
import { useState, type PointerEvent } from 'react';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { getI18n } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { emitToAllWindows, SHELL_EVENTS, startDraggingCurrentWindow } from '@/shell';
import { formatCallTimer } from '../callView';
import { useCallTimer } from '../useCallTimer';
import type { CallOverlayAction } from './overlayState';
import { useOverlayState } from './useOverlayState';

const log = createLogger('[CallMeetingPanel]');

function sendAction(action: CallOverlayAction): void {
  emitToAllWindows(SHELL_EVENTS.callShareOverlayAction, { action }).catch((error: unknown) =>
    log.warn('call-share action not delivered', error),
  );
}

function startDrag(event: PointerEvent<HTMLElement>): void {
  if (event.button !== 0 || (event.target as HTMLElement).closest('button')) return;
  startDraggingCurrentWindow().catch(() => undefined);
}

function Controls() {
  const { t } = useTranslation('chat');
  const state = useOverlayState();
  const seconds = useCallTimer(state.startedAtMs, state.elapsedSeconds);
  const [expanded, setExpanded] = useState(false);
  const shape = 'rounded-full px-3 py-1.5 text-xs text-white';
  const button = `${shape} bg-slate-700 hover:bg-slate-600`;
  return (
    <div
      data-drag-region
      onPointerDown={startDrag}
      onPointerEnter={() => setExpanded(true)}
      onPointerLeave={() => setExpanded(false)}
      className="flex h-screen w-screen select-none flex-col items-center justify-start gap-2 p-2"
    >
      <button
        type="button"
        aria-expanded={expanded}
        aria-label={t('callPanel.overlay.expand')}
        onClick={() => setExpanded((v) => !v)}
        className="flex items-center gap-2 rounded-full bg-slate-900 px-4 py-1.5 text-white shadow-lg"
      >
        <span className="h-2 w-2 rounded-full bg-red-500" />
        <span className="text-sm">{t('callPanel.pill.sharing')}</span>
        <span className="font-mono text-sm">{formatCallTimer(seconds)}</span>
        {expanded ? <ChevronUp size={14} /> : <ChevronDown size={14} />}
      </button>
      {expanded && (
        <div className="flex gap-2 rounded-full bg-slate-900/90 p-1.5 shadow-lg">
          <button
            type="button"
            className={button}
            aria-pressed={state.microphoneEnabled}
            onClick={() => sendAction('toggle-microphone')}
          >
            {t('callPanel.overlay.microphone')}
          </button>
          <button
            type="button"
            className={button}
            aria-pressed={state.cameraEnabled}
            onClick={() => sendAction('toggle-camera')}
          >
            {t('callPanel.overlay.video')}
          </button>
          <button type="button" className={button} onClick={() => sendAction('stop-share')}>
            {t('callPanel.overlay.stopShare')}
          </button>
          <button
            type="button"
            className={`${shape} bg-red-600 hover:bg-red-500`}
            onClick={() => sendAction('disconnect')}
          >
            {t('callPanel.overlay.hangUp')}
          </button>
        </div>
      )}
    </div>
  );
}

export default function ScreenShareControlWindow() {
  return (
    <I18nextProvider i18n={getI18n()}>
      <Controls />
    </I18nextProvider>
  );
}
