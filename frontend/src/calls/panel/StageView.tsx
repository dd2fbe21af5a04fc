// The presented video of the call (a screen share or a camera), or a placeholder.
import type { CallPanelVideoTrack } from './callPanelTypes';
import { CallVideoSurface } from './CallVideoSurface';
import type { PanelModel } from './panelModel';

interface Props {
  model: PanelModel;
  track: CallPanelVideoTrack | null;
  placeholder: string;
  className?: string;
}

/** On native engines the shell draws the presentation into this surface; else the page plays it. */
export function StageView({ model, track, placeholder, className }: Props) {
  return (
    <div
      ref={model.presentationSurface}
      data-presentation-surface
      className={`relative flex items-center justify-center overflow-hidden rounded-lg bg-black ${className ?? ''}`}
    >
      {!track ? (
        <span className="text-sm text-slate-400">{placeholder}</span>
      ) : !model.nativeStages || track.nativeFrameDataUrl ? (
        <CallVideoSurface track={track} className="max-h-full max-w-full" />
      ) : null}
    </div>
  );
}
