// What the room's call control hands the call window.
import type { NativeCallScreenShareSource } from '@/shell';
import type {
  CallAudioDevice,
  CallAudioDeviceKind,
  CallConnectionState,
  CallEngineKind,
  CallParticipant,
  CallVideoTrack,
  ScreenShareSourceChoice,
} from '../engine/callEngineTypes';

export interface CallPanelParticipant extends CallParticipant {
  avatarUrl?: string;
}

export interface CallPanelVideoTrack extends CallVideoTrack {
  /** The identity the track is shown under (the member's identity in this room). */
  displayIdentity?: string;
}

/** The parts of the joined call the window needs. */
export interface CallPanelSession {
  participant: { identity: string; displayName?: string };
  capabilities: { canPublishVideo: boolean; canShareScreen: boolean };
}

export type CallPresentation = 'team' | 'customer';

export interface CallMeetingPanelProps {
  presentation: CallPresentation;
  session: CallPanelSession;
  /** A video id or participant identity; null for none chosen; undefined when no choice is made. */
  presenterIdentity?: string | null;
  connectionState: CallConnectionState;
  engineKind: CallEngineKind;
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
  screenShareEnabled: boolean;
  screenSharePending: boolean;
  /** The call-share windows are up and stand in for the in-page window. */
  overlayDetached: boolean;
  screenShareSources: NativeCallScreenShareSource[];
  screenShareSourcesLoading: boolean;
  screenShareSourcesError: string | null;
  elapsedSeconds: number;
  startedAtMs?: number;
  minimized: boolean;
  participants: CallPanelParticipant[];
  remoteVideoTracks: CallPanelVideoTrack[];
  selectedMicrophoneId?: string;
  selectedSpeakerId?: string;
  audioOutputDeviceSelectionSupported: boolean;
  audioDevices?: CallAudioDevice[];
  recordingEnabled: boolean;
  recordingPending: boolean;
  recordingActive: boolean;
  onToggleMicrophone(): void;
  onToggleCamera(): void;
  onToggleScreenShare(source?: ScreenShareSourceChoice): void;
  onLoadScreenShareSources(): void;
  onDisconnect(): void;
  onSelectAudioDevice(kind: CallAudioDeviceKind, deviceId: string): Promise<void> | void;
  onMinimize(): void;
  onRestore(): void;
  restoreLabel?: string;
  onOpenRoom?: () => void;
  onCustomerMediaExpandedChange?: (expanded: boolean) => void;
  onStartRecording?: () => void;
  onStopRecording?: () => void;
}
