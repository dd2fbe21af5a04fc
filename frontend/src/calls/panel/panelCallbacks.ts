// The call window's callbacks as functions that stay the same from render to render and call the
// latest ones given, and the values its buttons are drawn from: the buttons and the header then
// render again when those values change, not on every change of the call's participants.
import { useLayoutEffect, useMemo, useRef } from 'react';
import type { CallAudioDeviceKind } from '../engine/callEngineTypes';
import type { CallMeetingPanelProps } from './callPanelTypes';

export interface PanelCallbacks {
  toggleMicrophone(): void;
  toggleCamera(): void;
  screenShareClick(): void;
  disconnect(): void;
  selectAudioDevice(kind: CallAudioDeviceKind, deviceId: string): Promise<void> | void;
  minimize(): void;
  openRoom(): void;
  startRecording(): void;
  stopRecording(): void;
}

export function usePanelCallbacks(
  props: CallMeetingPanelProps,
  onScreenShareClick: () => void,
): PanelCallbacks {
  const latest = useRef({ props, onScreenShareClick });
  useLayoutEffect(() => {
    latest.current = { props, onScreenShareClick };
  });
  return useMemo(
    () => ({
      toggleMicrophone: () => latest.current.props.onToggleMicrophone(),
      toggleCamera: () => latest.current.props.onToggleCamera(),
      screenShareClick: () => latest.current.onScreenShareClick(),
      disconnect: () => latest.current.props.onDisconnect(),
      selectAudioDevice: (kind, deviceId) =>
        latest.current.props.onSelectAudioDevice(kind, deviceId),
      minimize: () => latest.current.props.onMinimize(),
      openRoom: () => latest.current.props.onOpenRoom?.(),
      startRecording: () => latest.current.props.onStartRecording?.(),
      stopRecording: () => latest.current.props.onStopRecording?.(),
    }),
    [],
  );
}

/** What the call's buttons show. */
export interface ControlsState {
  microphoneEnabled: boolean;
  cameraEnabled: boolean;
  screenShareEnabled: boolean;
  screenSharePending: boolean;
  canPublishVideo: boolean;
  canShareScreen: boolean;
  audioDevices: CallMeetingPanelProps['audioDevices'];
  selectedMicrophoneId: string | undefined;
  selectedSpeakerId: string | undefined;
  audioOutputDeviceSelectionSupported: boolean;
}

function sameFields<T extends object>(a: T, b: T): boolean {
  const keys = Object.keys(a) as Array<keyof T>;
  return keys.length === Object.keys(b).length && keys.every((key) => Object.is(a[key], b[key]));
}

/**
 * The value of the previous render while every field is the same, so that `memo` parts skip.
 * The value is a record of the same fields on every render.
 */
export function useShallowStable<T extends object>(value: T): T {
  const kept = useRef(value);
  if (!sameFields(kept.current, value)) kept.current = value;
  return kept.current;
}

export function useControlsState(props: CallMeetingPanelProps): ControlsState {
  return useShallowStable({
    microphoneEnabled: props.microphoneEnabled,
    cameraEnabled: props.cameraEnabled,
    screenShareEnabled: props.screenShareEnabled,
    screenSharePending: props.screenSharePending,
    canPublishVideo: props.session.capabilities.canPublishVideo,
    canShareScreen: props.session.capabilities.canShareScreen,
    audioDevices: props.audioDevices,
    selectedMicrophoneId: props.selectedMicrophoneId,
    selectedSpeakerId: props.selectedSpeakerId,
    audioOutputDeviceSelectionSupported: props.audioOutputDeviceSelectionSupported,
  });
}
