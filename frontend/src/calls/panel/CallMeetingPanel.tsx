// The call window: the floating window of team and task rooms or the panel of a customer
// conversation, with the source picker and, on engines that draw natively, the stage frames.
import { useCallback, useMemo, useRef, useState } from 'react';
import { createLogger } from '@/lib/logger';
import { drawsNativeStages, isNativeKind } from '../engine/callEngineTypes';
import type { CallMeetingPanelProps } from './callPanelTypes';
import { deriveCallView, formatCallTimer } from './callView';
import { CustomerCallPanel } from './CustomerCallPanel';
import { usePanelCallbacks, useControlsState } from './panelCallbacks';
import type { PanelModel } from './panelModel';
import { participantName, useTileLabelsOf } from './ParticipantTile';
import { ScreenSharePicker } from './ScreenSharePicker';
import {
  useCameraStageFrames,
  usePresentationStageFrame,
  type CameraStageEntry,
} from './stageFrames';
import { TeamCallWindow } from './TeamCallWindow';
import { useCallTimer } from './useCallTimer';
import { useFixedTexts } from './panelTexts';

const log = createLogger('[CallMeetingPanel]');

/** Keeps the elements the shell draws cameras into, by participant identity. */
function useCameraSurfaces() {
  const surfaces = useRef(new Map<string, HTMLElement>());
  const [version, setVersion] = useState(0);
  const register = useCallback((identity: string, element: HTMLElement | null) => {
    const known = surfaces.current.get(identity) ?? null;
    if (known === element) return;
    if (element) surfaces.current.set(identity, element);
    else surfaces.current.delete(identity);
    setVersion((v) => v + 1);
  }, []);
  return { surfaces: surfaces.current, version, register };
}

export function CallMeetingPanel(props: CallMeetingPanelProps) {
  const texts = useFixedTexts();
  const { t, text } = texts;
  const tileLabels = useTileLabelsOf(t, texts.language);
  const [pickerOpen, setPickerOpen] = useState(false);
  const [menuOpen, setMenuOpen] = useState(false);
  const [stageSurface, setStageSurface] = useState<HTMLElement | null>(null);
  const [placement, setPlacement] = useState('');
  const cameras = useCameraSurfaces();
  const seconds = useCallTimer(props.startedAtMs, props.elapsedSeconds);
  const kind = props.engineKind;
  const nativeStages = drawsNativeStages(kind);
  const localIdentity = props.session.participant.identity;

  const view = useMemo(
    () =>
      deriveCallView({
        kind,
        localIdentity,
        localDisplayName: props.session.participant.displayName,
        participants: props.participants,
        videoTracks: props.remoteVideoTracks,
        presenterIdentity: props.presenterIdentity,
        microphoneEnabled: props.microphoneEnabled,
        cameraEnabled: props.cameraEnabled,
        screenShareEnabled: props.screenShareEnabled,
      }),
    [
      kind,
      localIdentity,
      props.session.participant.displayName,
      props.participants,
      props.remoteVideoTracks,
      props.presenterIdentity,
      props.microphoneEnabled,
      props.cameraEnabled,
      props.screenShareEnabled,
    ],
  );

  const statusText =
    props.connectionState === 'connected'
      ? text('callPanel.status.connected')
      : props.connectionState === 'reconnecting'
        ? text('callPanel.status.reconnecting')
        : text('callPanel.status.connecting');
  const stageTitle =
    kind === 'native-windows'
      ? ''
      : view.presenterName
        ? t('callPanel.stage.sharingOf', { name: view.presenterName })
        : text('callPanel.tile.presenting');

  const onScreenShareClick = () => {
    if (props.screenShareEnabled) {
      props.onToggleScreenShare();
    } else if (!isNativeKind(kind)) {
      props.onToggleScreenShare();
    } else {
      log.info('screen share source picker opened');
      setPickerOpen(true);
      props.onLoadScreenShareSources();
    }
  };

  const callbacks = usePanelCallbacks(props, onScreenShareClick);
  const controls = useControlsState(props);

  const surfacesFree = !props.minimized && !pickerOpen && !menuOpen;
  const stageVisible =
    surfacesFree &&
    view.layout !== 'local-share' &&
    (view.remoteShareShown || view.presentableVideo !== null);
  usePresentationStageFrame(
    nativeStages,
    stageVisible,
    stageSurface,
    `${view.layout}|${props.presentation}|${view.presentableVideo?.id ?? ''}|${placement}`,
  );

  const customer = props.presentation === 'customer';
  const cameraEntries: CameraStageEntry[] = surfacesFree
    ? view.participants
        .filter((p) => p.cameraEnabled === true)
        .map((p) => ({
          surface: cameras.surfaces.get(p.identity) ?? null,
          details: {
            participantIdentity: p.identity,
            mirrored: p.identity === localIdentity,
            displayName: participantName(p),
            showDisplayName: !customer,
            microphoneEnabled: p.microphoneEnabled ?? null,
            isSpeaking: p.isSpeaking === true && p.microphoneEnabled === true,
            isSharingScreen: view.presentingParticipant?.identity === p.identity,
            recordingActive: customer && props.recordingActive,
          },
        }))
    : [];
  useCameraStageFrames(
    nativeStages,
    cameraEntries,
    `${props.presentation}|${view.layout}`,
    `${cameras.version}|${placement}|${JSON.stringify(cameraEntries.map((entry) => entry.details))}`,
  );

  if (view.layout === 'local-share' && props.overlayDetached && !customer) return null;

  const model: PanelModel = {
    props,
    view,
    localIdentity,
    timerText: formatCallTimer(seconds),
    statusText,
    stageTitle,
    texts,
    tileLabels,
    nativeStages,
    menuOpen,
    setMenuOpen,
    controls,
    callbacks,
    presentationSurface: setStageSurface,
    cameraSurface: cameras.register,
    surfacesMoved: setPlacement,
  };

  return (
    <>
      {customer ? <CustomerCallPanel model={model} /> : <TeamCallWindow model={model} />}
      {pickerOpen && (
        <ScreenSharePicker
          sources={props.screenShareSources}
          loading={props.screenShareSourcesLoading}
          error={props.screenShareSourcesError}
          pending={props.screenSharePending}
          nativeEngine={isNativeKind(kind)}
          onCancel={() => setPickerOpen(false)}
          onConfirm={(source) => {
            setPickerOpen(false);
            props.onToggleScreenShare(source);
          }}
        />
      )}
    </>
  );
}
