// The shell's call commands as the engine uses them; tests and benchmarks pass their own.
import * as nativeCall from '@/shell';

export interface NativeCallCommands {
  join: typeof nativeCall.nativeCallJoin;
  leave: typeof nativeCall.nativeCallLeave;
  setMicrophoneEnabled: typeof nativeCall.nativeCallSetMicrophoneEnabled;
  setCameraEnabled: typeof nativeCall.nativeCallSetCameraEnabled;
  setScreenShareEnabled: typeof nativeCall.nativeCallSetScreenShareEnabled;
  listScreenShareSources: typeof nativeCall.nativeCallListScreenShareSources;
  listAudioDevices: typeof nativeCall.nativeCallListAudioDevices;
  setAudioInputDevice: typeof nativeCall.nativeCallSetAudioInputDevice;
  setAudioOutputDevice: typeof nativeCall.nativeCallSetAudioOutputDevice;
  drainEvents: typeof nativeCall.nativeCallDrainEvents;
  drainVideoFrames: typeof nativeCall.nativeCallDrainVideoFrames;
}

export const shellCallCommands: NativeCallCommands = {
  join: nativeCall.nativeCallJoin,
  leave: nativeCall.nativeCallLeave,
  setMicrophoneEnabled: nativeCall.nativeCallSetMicrophoneEnabled,
  setCameraEnabled: nativeCall.nativeCallSetCameraEnabled,
  setScreenShareEnabled: nativeCall.nativeCallSetScreenShareEnabled,
  listScreenShareSources: nativeCall.nativeCallListScreenShareSources,
  listAudioDevices: nativeCall.nativeCallListAudioDevices,
  setAudioInputDevice: nativeCall.nativeCallSetAudioInputDevice,
  setAudioOutputDevice: nativeCall.nativeCallSetAudioOutputDevice,
  drainEvents: nativeCall.nativeCallDrainEvents,
  drainVideoFrames: nativeCall.nativeCallDrainVideoFrames,
};
