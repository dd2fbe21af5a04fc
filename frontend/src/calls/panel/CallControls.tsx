// The call's buttons: microphone (with its device menu), camera, screen share and hang up.
import { Mic, MicOff, MonitorUp, MonitorX, PhoneOff, Video, VideoOff } from 'lucide-react';
import { memo, useEffect, useRef, useState, type ReactNode } from 'react';
import type { CallAudioDeviceKind } from '../engine/callEngineTypes';
import { AudioDeviceMenu } from './AudioDeviceMenu';
import { IconButton } from './IconButton';
import type { ControlsState, PanelCallbacks } from './panelCallbacks';
import { useFixedTexts } from './panelTexts';

const MENU_CLOSE_DELAY_MS = 180;

interface Props {
  state: ControlsState;
  callbacks: PanelCallbacks;
  menuOpen: boolean;
  onMenuOpenChange(open: boolean): void;
  extra?: ReactNode;
}

const roundButton =
  'inline-flex h-10 w-10 items-center justify-center rounded-full text-white disabled:opacity-50';
const buttonClass = `${roundButton} bg-slate-700 hover:bg-slate-600`;
const hangUpClass = `${roundButton} bg-red-600 hover:bg-red-500`;

export const CallControls = memo(function CallControls({
  state,
  callbacks,
  menuOpen,
  onMenuOpenChange,
  extra,
}: Props) {
  const { text } = useFixedTexts();
  const closeTimer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const [picks, setPicks] = useState<Partial<Record<CallAudioDeviceKind, string>>>({});
  useEffect(
    () => () => {
      if (closeTimer.current) clearTimeout(closeTimer.current);
    },
    [],
  );
  const enter = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = null;
    onMenuOpenChange(true);
  };
  const leave = () => {
    if (closeTimer.current) clearTimeout(closeTimer.current);
    closeTimer.current = setTimeout(() => onMenuOpenChange(false), MENU_CLOSE_DELAY_MS);
  };
  const pick = async (kind: CallAudioDeviceKind, deviceId: string) => {
    try {
      await callbacks.selectAudioDevice(kind, deviceId);
      setPicks((current) => ({ ...current, [kind]: deviceId }));
    } catch {
      // the caller reports the failure; the earlier pick stays
    }
  };
  const micLabel = state.microphoneEnabled
    ? text('callPanel.controls.mute')
    : text('callPanel.controls.unmute');
  const cameraLabel = state.cameraEnabled
    ? text('callPanel.controls.cameraOff')
    : text('callPanel.controls.cameraOn');
  const shareLabel = state.screenShareEnabled
    ? text('callPanel.controls.shareStop')
    : text('callPanel.controls.shareStart');
  return (
    <div className="flex items-center justify-center gap-3 py-2">
      <div className="relative" onPointerEnter={enter} onPointerLeave={leave} data-audio-control>
        <IconButton label={micLabel} onClick={callbacks.toggleMicrophone} className={buttonClass}>
          {state.microphoneEnabled ? <Mic size={18} /> : <MicOff size={18} />}
        </IconButton>
        {menuOpen && (
          <AudioDeviceMenu
            devices={state.audioDevices}
            selectedMicrophoneId={state.selectedMicrophoneId}
            selectedSpeakerId={state.selectedSpeakerId}
            outputSelectionSupported={state.audioOutputDeviceSelectionSupported}
            picks={picks}
            onPick={(kind, id) => void pick(kind, id)}
          />
        )}
      </div>
      {state.canPublishVideo && (
        <IconButton label={cameraLabel} onClick={callbacks.toggleCamera} className={buttonClass}>
          {state.cameraEnabled ? <Video size={18} /> : <VideoOff size={18} />}
        </IconButton>
      )}
      {state.canShareScreen && (
        <IconButton
          label={shareLabel}
          onClick={callbacks.screenShareClick}
          disabled={state.screenSharePending}
          className={buttonClass}
        >
          {state.screenShareEnabled ? <MonitorX size={18} /> : <MonitorUp size={18} />}
        </IconButton>
      )}
      {extra}
      <IconButton
        label={text('callPanel.controls.leave')}
        onClick={callbacks.disconnect}
        className={hangUpClass}
      >
        <PhoneOff size={18} />
      </IconButton>
    </div>
  );
});
