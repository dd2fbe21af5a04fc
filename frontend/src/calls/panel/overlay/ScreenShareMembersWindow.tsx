// The call-share members window: one tile per member; the shell draws the cameras into their
// surfaces when it renders cameras natively, else the latest camera frame is shown.
import { useCallback, useRef, useState } from 'react';
import { I18nextProvider, useTranslation } from 'react-i18next';
import { getI18n } from '@/i18n';
import { isDesktopShell } from '@/shell';
import { TileAvatar, TileBadges, useTileLabels, type TileLabels } from '../ParticipantTile';
import { useCameraStageFrames, type CameraStageEntry } from '../stageFrames';
import { useSurfaceRef } from '../useSurfaceRef';
import type { CallOverlayParticipant } from './overlayState';
import { useOverlayState } from './useOverlayState';

function MemberTile({
  labels,
  participant,
  nativeCamera,
  onSurface,
}: {
  labels: TileLabels;
  participant: CallOverlayParticipant;
  nativeCamera: boolean;
  onSurface(identity: string, element: HTMLElement | null): void;
}) {
  const surfaceRef = useSurfaceRef(participant.identity, onSurface);
  const name = participant.displayName || participant.identity;
  const surface = nativeCamera && participant.cameraEnabled;
  const frame = !surface && participant.cameraEnabled ? participant.cameraFrameDataUrl : null;
  return (
    <div
      data-participant={participant.identity}
      className="relative flex min-h-[128px] items-center justify-center overflow-hidden rounded-lg bg-slate-800 text-white"
    >
      {surface && (
        <div
          data-camera-surface={participant.identity}
          ref={surfaceRef}
          className="absolute inset-0"
        />
      )}
      {frame && <img src={frame} alt="" className="absolute inset-0 h-full w-full object-cover" />}
      {!surface && !frame && <TileAvatar name={name} avatarUrl={participant.avatarUrl} />}
      <TileBadges
        labels={labels}
        presenting={participant.screenShareEnabled}
        microphoneEnabled={participant.microphoneEnabled}
        speaking={participant.isSpeaking}
      />
      <span className="absolute bottom-1 left-2 max-w-[85%] truncate text-xs">{name}</span>
    </div>
  );
}

function Members() {
  const { t } = useTranslation('chat');
  const state = useOverlayState();
  const labels = useTileLabels();
  const surfaces = useRef(new Map<string, HTMLElement>());
  const [version, setVersion] = useState(0);
  const onSurface = useCallback((identity: string, element: HTMLElement | null) => {
    if ((surfaces.current.get(identity) ?? null) === element) return;
    if (element) surfaces.current.set(identity, element);
    else surfaces.current.delete(identity);
    setVersion((v) => v + 1);
  }, []);
  const present = state.participants.filter((p) => p.state === 'joined');
  const native = state.nativeCameraRenderingEnabled;
  const entries: CameraStageEntry[] = native
    ? present
        .filter((p) => p.cameraEnabled)
        .map((p) => ({
          surface: surfaces.current.get(p.identity) ?? null,
          details: {
            participantIdentity: p.identity,
            mirrored: p.isLocal,
            displayName: p.displayName || p.identity,
            showDisplayName: true,
            microphoneEnabled: p.microphoneEnabled ?? null,
            isSpeaking: p.isSpeaking && p.microphoneEnabled === true,
            isSharingScreen: p.screenShareEnabled,
            recordingActive: false,
          },
        }))
    : [];
  useCameraStageFrames(
    isDesktopShell(),
    entries,
    'members',
    `${version}|${JSON.stringify(entries.map((entry) => entry.details))}`,
  );
  return (
    <div className="flex h-screen w-screen flex-col gap-2 overflow-auto rounded-xl bg-slate-900/90 p-2">
      <header className="flex h-10 shrink-0 items-center justify-between px-1 text-sm text-white">
        <span>{t('callPanel.overlay.members')}</span>
        <span data-member-count>{present.length}</span>
      </header>
      {present.map((participant) => (
        <MemberTile
          key={participant.identity}
          labels={labels}
          participant={participant}
          nativeCamera={native}
          onSurface={onSurface}
        />
      ))}
    </div>
  );
}

export default function ScreenShareMembersWindow() {
  return (
    <I18nextProvider i18n={getI18n()}>
      <Members />
    </I18nextProvider>
  );
}
