// The native call commands.
import { invokeRequired } from './invoker';
import type { NativeCallAudioDevices, NativeCallCameraStageFrame, NativeCallEvent, NativeCallJoinInput, NativeCallPresentationStageFrame, NativeCallScreenShareSource, NativeCallScreenShareSourceSelection, NativeCallVideoFrame } from './shellTypes';

export function nativeCallJoin(input: NativeCallJoinInput): Promise<void> {
  return invokeRequired('native_call_join', { input });
}

export function nativeCallLeave(): Promise<void> {
  return invokeRequired('native_call_leave');
}

export function nativeCallListScreenShareSources(): Promise<NativeCallScreenShareSource[]> {
  // The library names a source's kind, and an event's type, track kind and source, from the lists
  // the records state; the shell hands its texts on as they are.
  return invokeRequired('native_call_list_screen_share_sources') as Promise<NativeCallScreenShareSource[]>;
}

export function nativeCallDrainEvents(): Promise<NativeCallEvent[]> {
  return invokeRequired('native_call_drain_events') as Promise<NativeCallEvent[]>;
}

export function nativeCallDrainVideoFrames(): Promise<NativeCallVideoFrame[]> {
  return invokeRequired('native_call_drain_video_frames');
}

export function nativeCallListAudioDevices(): Promise<NativeCallAudioDevices> {
  return invokeRequired('native_call_list_audio_devices');
}

export function nativeCallSetMicrophoneEnabled(enabled: boolean): Promise<void> {
  return invokeRequired('native_call_set_microphone_enabled', { enabled });
}

export function nativeCallSetCameraEnabled(enabled: boolean): Promise<void> {
  return invokeRequired('native_call_set_camera_enabled', { enabled });
}

export function nativeCallSetScreenShareEnabled(
  enabled: boolean,
  source?: NativeCallScreenShareSourceSelection | null,
): Promise<void> {
  return invokeRequired('native_call_set_screen_share_enabled', {
    enabled,
    source: source ?? null,
  });
}

export function nativeCallSetPresentationStageFrame(
  frame: NativeCallPresentationStageFrame | null,
): Promise<void> {
  return invokeRequired('native_call_set_presentation_stage_frame', { frame });
}

export function nativeCallSetCameraStageFrames(frames: NativeCallCameraStageFrame[]): Promise<void> {
  return invokeRequired('native_call_set_camera_stage_frames', { frames });
}

export function nativeCallSetAudioInputDevice(deviceId: string): Promise<void> {
  return invokeRequired('native_call_set_audio_input_device', { deviceId });
}

export function nativeCallSetAudioOutputDevice(deviceId: string): Promise<void> {
  return invokeRequired('native_call_set_audio_output_device', { deviceId });
}
