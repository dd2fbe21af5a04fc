// What the call screens read of a running call: connection, participants, videos and devices.

/** "native-linux" is the shell on Linux; it follows the same rules as "native-mac". */
export type CallEngineKind = 'web' | 'native-mac' | 'native-windows' | 'native-linux';

export type CallConnectionState =
  'idle' | 'connecting' | 'connected' | 'reconnecting' | 'closed' | 'error';

export interface CallParticipant {
  identity: string;
  displayName?: string;
  state: 'joined' | 'left';
  microphoneEnabled?: boolean;
  cameraEnabled?: boolean;
  screenShareEnabled?: boolean;
  isSpeaking?: boolean;
}

export type CallVideoSource = 'camera' | 'screen_share' | 'unknown';

/** What a screen attaches to present a video. */
export interface CallVideoTrackHandle {
  attach(element?: HTMLMediaElement): HTMLMediaElement;
  detach(element?: HTMLMediaElement): HTMLMediaElement[];
}

export interface CallVideoTrack {
  id: string;
  participantIdentity: string;
  participantName?: string;
  source: CallVideoSource;
  track: CallVideoTrackHandle;
  nativeFrameDataUrl?: string;
  nativeFrameWidth?: number;
  nativeFrameHeight?: number;
}

export type CallAudioDeviceKind = 'audioinput' | 'audiooutput';

export interface CallAudioDevice {
  kind: CallAudioDeviceKind;
  deviceId: string;
  label?: string;
}

export type SelectedAudioDeviceIds = Partial<Record<CallAudioDeviceKind, string>>;

export interface CallEngineState {
  connectionState: CallConnectionState;
  activeCallEngineKind: CallEngineKind;
  /** 1 client initiated, 2 duplicate identity, 3 server shutdown, 4 removed, 5 room deleted. */
  lastDisconnectReason: number | null;
  audioOutputDeviceSelectionSupported: boolean;
  /** Undefined until the devices are known. */
  audioDevices: CallAudioDevice[] | undefined;
  selectedAudioDeviceIds: SelectedAudioDeviceIds;
  remoteAudioElements: HTMLAudioElement[];
  remoteVideoTracks: CallVideoTrack[];
  participants: CallParticipant[];
}

export interface CallConnectOptions {
  microphoneEnabled?: boolean;
  cameraEnabled?: boolean;
  localParticipant?: { identity: string; displayName?: string };
}

export interface ScreenShareSourceChoice {
  id: string;
  kind: 'display' | 'window';
}

export function isNativeKind(kind: CallEngineKind): boolean {
  return kind !== 'web';
}

/** The shell draws cameras and the presentation itself: macOS, and Linux the same way. */
export function drawsNativeStages(kind: CallEngineKind): boolean {
  return kind === 'native-mac' || kind === 'native-linux';
}
