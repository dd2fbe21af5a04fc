// The call's buttons: microphone (with its device menu), camera, screen share and hang up.
import { Mic, MicOff, MonitorUp, MonitorX, PhoneOff, Video, VideoOff } from 'lucide-react';
import { useEffect, useRef, useState, type ReactNode } from 'react';
import type { CallAudioDeviceKind } from '../engine/callEngineTypes';
import { AudioDeviceMenu } from './AudioDeviceMenu';
import { IconButton } from './IconButton';
import type { CallMeetingPanelProps } from './callPanelTypes';
import { useFixedTexts } from './panelTexts';

const MENU_CLOSE_DELAY_MS = 180;

interface Props {
  panel: CallMeetingPanelProps;
  menuOpen: boolean;
  onMenuOpenChange(open: boolean): void;
  onScreenShareClick(): void;
  extra?: ReactNode;
}

const roundButton =
  'inline-flex h-10 w-10 items-center justify-center rounded-full text-white disabled:opacity-50';
const buttonClass = `${roundButton} bg-slate-700 hover:bg-slate-600`;
const hangUpClass = `${roundButton} bg-red-600 hover:bg-red-500`;

export function CallControls({
  panel,
  menuOpen,
  onMenuOpenChange,
  onScreenShareClick,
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
      await panel.onSelectAudioDevice(kind, deviceId);
      setPicks((current) => ({ ...current, [kind]: deviceId }));
    } catch {
      // the caller reports the failure; the earlier pick stays
    }
  };
  const micLabel = panel.microphoneEnabled
    ? text('callPanel.controls.mute')
    : text('callPanel.controls.unmute');
  const cameraLabel = panel.cameraEnabled
    ? text('callPanel.controls.cameraOff')
    : text('callPanel.controls.cameraOn');
  const shareLabel = panel.screenShareEnabled
    ? text('callPanel.controls.shareStop')
    : text('callPanel.controls.shareStart');
  return (
    <div className="flex items-center justify-center gap-3 py-2">
      <div className="relative" onPointerEnter={enter} onPointerLeave={leave} data-audio-control>
        <IconButton label={micLabel} onClick={panel.onToggleMicrophone} className={buttonClass}>
          {panel.microphoneEnabled ? <Mic size={18} /> : <MicOff size={18} />}
        </IconButton>
        {menuOpen && (
          <AudioDeviceMenu
            devices={panel.audioDevices}
            selectedMicrophoneId={panel.selectedMicrophoneId}
            selectedSpeakerId={panel.selectedSpeakerId}
            outputSelectionSupported={panel.audioOutputDeviceSelectionSupported}
            picks={picks}
            onPick={(kind, id) => void pick(kind, id)}
          />
        )}
      </div>
      {panel.session.capabilities.canPublishVideo && (
        <IconButton label={cameraLabel} onClick={panel.onToggleCamera} className={buttonClass}>
          {panel.cameraEnabled ? <Video size={18} /> : <VideoOff size={18} />}
        </IconButton>
      )}
      {panel.session.capabilities.canShareScreen && (
        <IconButton
          label={shareLabel}
          onClick={onScreenShareClick}
          disabled={panel.screenSharePending}
          className={buttonClass}
        >
          {panel.screenShareEnabled ? <MonitorX size={18} /> : <MonitorUp size={18} />}
        </IconButton>
      )}
      {extra}
      <IconButton
        label={text('callPanel.controls.leave')}
        onClick={panel.onDisconnect}
        className={hangUpClass}
      >
        <PhoneOff size={18} />
      </IconButton>
    </div>
  );
}
