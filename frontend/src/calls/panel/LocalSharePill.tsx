// While the user shares the screen: a small pill at the top centre of the page with the timer;
// hovering shows the microphone, camera, stop-share and hang-up buttons.
import { useState } from 'react';
import { createPortal } from 'react-dom';
import type { PanelModel } from './panelModel';
import { useFixedTexts } from './panelTexts';

export function LocalSharePill({ model }: { model: PanelModel }) {
  const { text } = useFixedTexts();
  const [hovered, setHovered] = useState(false);
  const { props } = model;
  const button = 'rounded-full px-2 py-1 text-xs hover:bg-slate-700';
  return createPortal(
    <div
      data-local-share-pill
      onPointerEnter={() => setHovered(true)}
      onPointerLeave={() => setHovered(false)}
      className="fixed left-1/2 top-2 z-[55] flex -translate-x-1/2 items-center gap-2 rounded-full bg-slate-900 px-3 py-1.5 text-white shadow-lg"
    >
      <span className="h-2 w-2 rounded-full bg-red-500" />
      <span className="text-sm">
        {props.screenSharePending ? text('callPanel.pill.pending') : text('callPanel.pill.sharing')}
      </span>
      <span className="font-mono text-sm">{model.timerText}</span>
      {hovered && (
        <>
          <button type="button" className={button} onClick={props.onToggleMicrophone}>
            {props.microphoneEnabled
              ? text('callPanel.controls.mute')
              : text('callPanel.controls.unmute')}
          </button>
          <button type="button" className={button} onClick={props.onToggleCamera}>
            {props.cameraEnabled ? text('callPanel.pill.videoOff') : text('callPanel.pill.videoOn')}
          </button>
          <button type="button" className={button} onClick={() => props.onToggleScreenShare()}>
            {text('callPanel.pill.stopShare')}
          </button>
          <button type="button" className={`${button} bg-red-600`} onClick={props.onDisconnect}>
            {text('callPanel.pill.hangUp')}
          </button>
        </>
      )}
    </div>,
    document.body,
  );
}
