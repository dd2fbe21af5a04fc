// The call window of the room's call, driven by the window's engine and local media flags.
import { useState } from 'react';
import { toast } from 'sonner';
import type { NativeCallScreenShareSource } from '@/shell';
import type { CallAudioDeviceKind, ScreenShareSourceChoice } from '../engine/callEngineTypes';
import { useCallEngineState } from '../engine/useCallEngineState';
import { CallMeetingPanel } from '../panel/CallMeetingPanel';
import type { RoomCallControl } from './useRoomCallControl';

const messageOf = (error: unknown) => (error instanceof Error ? error.message.trim() : '');

export function RoomCallWindow({ control }: { control: RoomCallControl }) {
  const { engine, session } = control;
  const engineState = useCallEngineState(engine, (state) => state);
  const [sharing, setSharing] = useState(false);
  const [sharePending, setSharePending] = useState(false);
  const [sources, setSources] = useState<NativeCallScreenShareSource[]>([]);
  const [sourcesLoading, setSourcesLoading] = useState(false);
  const [sourcesError, setSourcesError] = useState<string | null>(null);
  if (!session) return null;

  const toggleMicrophone = () => {
    const next = !control.microphone;
    engine.setMicrophoneEnabled(next).then(
      () => control.setMicrophone(next),
      (error: unknown) => toast.error(messageOf(error) || '麥克風切換失敗'),
    );
  };
  const toggleCamera = () => {
    const next = !control.camera;
    engine.setCameraEnabled(next).then(
      () => control.setCamera(next),
      () => toast.error('攝影機切換失敗'),
    );
  };
  const toggleShare = (source?: ScreenShareSourceChoice) => {
    if (sharePending) return;
    const next = !sharing;
    setSharing(next);
    setSharePending(true);
    if (next) control.setMinimized(false);
    engine
      .setScreenShareEnabled(next, source)
      .catch(() => {
        setSharing(!next);
        toast.error('螢幕共享切換失敗');
      })
      .finally(() => setSharePending(false));
  };
  const loadSources = () => {
    setSourcesLoading(true);
    setSourcesError(null);
    engine
      .listScreenShareSources()
      .then(setSources, (error: unknown) => {
        setSources([]);
        setSourcesError(messageOf(error) || '請在系統設定允許螢幕錄製權限後重新嘗試');
      })
      .finally(() => setSourcesLoading(false));
  };
  const selectDevice = async (kind: CallAudioDeviceKind, deviceId: string) => {
    try {
      await engine.switchActiveDevice(kind, deviceId);
    } catch (error) {
      toast.error(kind === 'audioinput' ? '麥克風切換失敗' : '音頻輸出切換失敗');
      throw error;
    }
  };

  return (
    <CallMeetingPanel
      presentation={control.customerRoom ? 'customer' : 'team'}
      session={session}
      connectionState={engineState.connectionState}
      engineKind={engineState.activeCallEngineKind}
      microphoneEnabled={control.microphone}
      cameraEnabled={control.camera}
      screenShareEnabled={sharing}
      screenSharePending={sharePending}
      overlayDetached={false}
      screenShareSources={sources}
      screenShareSourcesLoading={sourcesLoading}
      screenShareSourcesError={sourcesError}
      elapsedSeconds={0}
      startedAtMs={control.startedAtMs}
      minimized={control.minimized}
      participants={engineState.participants}
      remoteVideoTracks={engineState.remoteVideoTracks}
      selectedMicrophoneId={engineState.selectedAudioDeviceIds.audioinput}
      selectedSpeakerId={engineState.selectedAudioDeviceIds.audiooutput}
      audioOutputDeviceSelectionSupported={engineState.audioOutputDeviceSelectionSupported}
      audioDevices={engineState.audioDevices}
      recordingEnabled={false}
      recordingPending={false}
      recordingActive={false}
      onToggleMicrophone={toggleMicrophone}
      onToggleCamera={toggleCamera}
      onToggleScreenShare={toggleShare}
      onLoadScreenShareSources={loadSources}
      onDisconnect={control.hangUp}
      onSelectAudioDevice={selectDevice}
      onMinimize={() => control.setMinimized(true)}
      onRestore={() => control.setMinimized(false)}
    />
  );
}
