// The call window of the room's call, driven by the window's engine and local media flags: the
// media toggles with their failure texts, the camera permission dialog and recording.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import type { NativeCallScreenShareSource } from '@/shell';
import type { CallSession } from '../callTypes';
import type { CallAudioDeviceKind, ScreenShareSourceChoice } from '../engine/callEngineTypes';
import { drawsNativeStages, isNativeKind } from '../engine/callEngineTypes';
import { useCallEngineState } from '../engine/useCallEngineState';
import { displayIdentity, unwrapIdentity } from '../notices/callIdentity';
import { CallMeetingPanel } from '../panel/CallMeetingPanel';
import { callNamespace } from '../service/callNamespace';
import { CameraPermissionDialog } from './CameraPermissionDialog';
import {
  audioDeviceErrorText,
  cameraErrorText,
  isCameraPermissionError,
  isSharePermissionRefusal,
  NO_CAMERA_TEXT,
  shareErrorText,
} from './roomCallMediaErrors';
import {
  mergeCallParticipants,
  withAvatarUrls,
  type MergedCallParticipant,
} from './roomCallParticipants';
import { useAvatarUrls } from './useAvatarUrls';
import { useCallPresenter } from './useCallPresenter';
import { useShareOverlays } from './useShareOverlays';
import type { RoomCallControl } from './useRoomCallControl';

/** Whether the page sees any camera; a page that cannot tell is let try. */
async function hasVideoInput(): Promise<boolean> {
  const devices = globalThis.navigator?.mediaDevices;
  if (!devices?.enumerateDevices) return true;
  try {
    return (await devices.enumerateDevices()).some((device) => device.kind === 'videoinput');
  } catch {
    return true;
  }
}

const messageOf = (error: unknown) => (error instanceof Error ? error.message.trim() : '');

export interface RoomCallWindowProps {
  control: RoomCallControl;
  /** Opens and activates the room's chat window. */
  onOpenRoom(): void;
}

export function RoomCallWindow(props: RoomCallWindowProps) {
  const session = props.control.session;
  // everything the window keeps belongs to one call
  return session ? <RoomCallSession key={session.callId} {...props} session={session} /> : null;
}

function RoomCallSession({
  control,
  onOpenRoom,
  session,
}: RoomCallWindowProps & { session: CallSession }) {
  const { t } = useTranslation('chat');
  const { engine } = control;
  const engineState = useCallEngineState(engine, (state) => state);
  const [sharing, setSharing] = useState(false);
  const stopShareRef = useRef<() => void>(() => undefined);
  const presenting = useCallPresenter({
    localIdentity: session.participant.identity,
    videoTracks: engineState.remoteVideoTracks,
    sharing,
    stopMyShare: () => stopShareRef.current(),
  });
  const [sharePending, setSharePending] = useState(false);
  const [sources, setSources] = useState<NativeCallScreenShareSource[]>([]);
  const [sourcesLoading, setSourcesLoading] = useState(false);
  const [sourcesError, setSourcesError] = useState<string | null>(null);
  const [cameraDialog, setCameraDialog] = useState(false);
  const [recordingPending, setRecordingPending] = useState(false);
  const kind = engineState.activeCallEngineKind;
  const localIdentity = session.participant.identity;

  const toggleMicrophone = () => {
    const next = !control.microphone;
    engine.setMicrophoneEnabled(next).then(
      () => control.setMicrophone(next),
      (error: unknown) => toast.error(messageOf(error) || '麥克風切換失敗'),
    );
  };
  const toggleCamera = async () => {
    const next = !control.camera;
    if (kind === 'web' && next && !(await hasVideoInput())) {
      toast.error(NO_CAMERA_TEXT);
      return;
    }
    try {
      await engine.setCameraEnabled(next);
      control.setCamera(next);
      setCameraDialog(false);
    } catch (error) {
      if (next && isNativeKind(kind) && isCameraPermissionError(error)) setCameraDialog(true);
      else toast.error(cameraErrorText(error));
    }
  };
  const changeShare = (next: boolean, source?: ScreenShareSourceChoice) => {
    if (sharePending) return;
    const before = presenting.presenter;
    setSharing(next);
    setSharePending(true);
    if (next && before === null && !presenting.remoteShareSeen())
      presenting.setPresenter(localIdentity);
    if (!next && before === localIdentity) presenting.setPresenter(null);
    if (next) control.setMinimized(false);
    engine
      .setScreenShareEnabled(next, source)
      .catch((error: unknown) => {
        setSharing(!next);
        presenting.setPresenter(before);
        if (!(next && isSharePermissionRefusal(error))) toast.error(shareErrorText(error));
      })
      .finally(() => setSharePending(false));
  };
  stopShareRef.current = () => changeShare(false);
  // a share the shell or the browser ended clears the flag
  const local = unwrapIdentity(localIdentity);
  const engineShare = engineState.participants.find(
    (participant) => unwrapIdentity(participant.identity) === local,
  )?.screenShareEnabled;
  useEffect(() => {
    if (!sharePending && typeof engineShare === 'boolean') setSharing(engineShare);
  }, [engineShare, sharePending]);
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
  const selectDevice = async (deviceKind: CallAudioDeviceKind, deviceId: string) => {
    try {
      await engine.switchActiveDevice(deviceKind, deviceId);
    } catch (error) {
      toast.error(audioDeviceErrorText(deviceKind, error));
      throw error;
    }
  };
  const recording = (start: boolean) => {
    if (recordingPending || (start && control.recordingActive)) return;
    setRecordingPending(true);
    const operation = start
      ? callNamespace().startCallRecording({ callSessionId: session.callId })
      : callNamespace().stopCallRecording({ callSessionId: session.callId });
    operation
      .catch((error: unknown) =>
        toast.error(
          messageOf(error) || t(start ? 'callRecording.startFailed' : 'callRecording.endFailed'),
        ),
      )
      .finally(() => setRecordingPending(false));
  };
  const merged: MergedCallParticipant[] = control.roster
    ? mergeCallParticipants({
        ...control.roster,
        callId: session.callId,
        localIdentity,
        localDisplayName: session.participant.displayName,
        local: { microphone: control.microphone, camera: control.camera, share: sharing },
        participants: engineState.participants,
        videoTracks: engineState.remoteVideoTracks,
      })
    : engineState.participants;
  const avatarUrls = useAvatarUrls(merged.map((participant) => participant.avatarId));
  const participants = withAvatarUrls(merged, avatarUrls);
  // the videos go under the merged identities
  const videoTracks = control.roster
    ? engineState.remoteVideoTracks.map((track) => ({
        ...track,
        displayIdentity: displayIdentity(track.participantIdentity, localIdentity),
      }))
    : engineState.remoteVideoTracks;
  const remotePresenting = presenting.presenter !== null && presenting.presenter !== localIdentity;
  const overlayDetached = useShareOverlays({
    used: sharing && !sharePending && !control.customerRoom && !remotePresenting,
    localIdentity,
    microphone: control.microphone,
    camera: control.camera,
    startedAtMs: control.startedAtMs,
    nativeCameraRendering: drawsNativeStages(kind),
    participants,
    videoTracks,
    onAction: (action) => {
      if (action === 'toggle-microphone') toggleMicrophone();
      else if (action === 'toggle-camera') void toggleCamera();
      else if (action === 'stop-share') changeShare(false);
      else control.hangUp();
    },
  });
  const customerShown = control.customerRoom && !control.hiddenCallMode;
  const backToRoom = control.hiddenCallMode && control.customerRoom;

  return (
    <>
      <CallMeetingPanel
        presentation={customerShown ? 'customer' : 'team'}
        session={session}
        connectionState={engineState.connectionState}
        engineKind={kind}
        microphoneEnabled={control.microphone}
        cameraEnabled={control.camera}
        screenShareEnabled={sharing}
        screenSharePending={sharePending}
        overlayDetached={overlayDetached}
        screenShareSources={sources}
        screenShareSourcesLoading={sourcesLoading}
        screenShareSourcesError={sourcesError}
        elapsedSeconds={0}
        startedAtMs={control.startedAtMs}
        minimized={control.minimized}
        participants={participants}
        remoteVideoTracks={videoTracks}
        selectedMicrophoneId={engineState.selectedAudioDeviceIds.audioinput}
        selectedSpeakerId={engineState.selectedAudioDeviceIds.audiooutput}
        audioOutputDeviceSelectionSupported={engineState.audioOutputDeviceSelectionSupported}
        audioDevices={engineState.audioDevices}
        recordingEnabled={control.recordingAllowed}
        recordingPending={recordingPending}
        recordingActive={control.recordingActive}
        onStartRecording={() => recording(true)}
        onStopRecording={() => recording(false)}
        onToggleMicrophone={toggleMicrophone}
        onToggleCamera={() => void toggleCamera()}
        onToggleScreenShare={(source) => changeShare(!sharing, source)}
        presenterIdentity={presenting.presenter}
        onLoadScreenShareSources={loadSources}
        onDisconnect={control.hangUp}
        onSelectAudioDevice={selectDevice}
        onMinimize={() => control.setMinimized(true)}
        onRestore={backToRoom ? onOpenRoom : () => control.setMinimized(false)}
        restoreLabel={backToRoom ? t('calls.room.backToRoom') : undefined}
        onOpenRoom={onOpenRoom}
      />
      {cameraDialog && <CameraPermissionDialog onClose={() => setCameraDialog(false)} />}
    </>
  );
}
