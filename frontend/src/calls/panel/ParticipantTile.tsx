// One participant of the call: camera (or the shell's camera surface), avatar, name and badges.
import { Mic, MonitorUp } from 'lucide-react';
import { memo, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import type { CallPanelParticipant, CallPanelVideoTrack } from './callPanelTypes';
import type { Translate } from './panelTexts';
import { CallVideoSurface } from './CallVideoSurface';
import { useSurfaceRef } from './useSurfaceRef';

/** The texts of the tiles, read once for all of them. */
export interface TileLabels {
  presenting: string;
  microphone: Record<'enabled' | 'disabled' | 'unknown', string>;
}

export function tileLabelsOf(t: Translate): TileLabels {
  return {
    presenting: t('callPanel.tile.presenting'),
    microphone: {
      enabled: t('callPanel.mic.enabled'),
      disabled: t('callPanel.mic.disabled'),
      unknown: t('callPanel.mic.unknown'),
    },
  };
}

/** The tiles' texts of the given translation, again only with another language. */
export function useTileLabelsOf(t: Translate, language: string): TileLabels {
  // the texts change with the language only
  // eslint-disable-next-line react-hooks/exhaustive-deps
  return useMemo(() => tileLabelsOf(t), [t, language]);
}

export function useTileLabels(): TileLabels {
  const { t, i18n } = useTranslation('chat');
  return useTileLabelsOf(t, i18n.language);
}

interface Props {
  labels: TileLabels;
  participant: CallPanelParticipant;
  cameraTrack: CallPanelVideoTrack | null;
  /** The shell draws this participant's camera into an empty surface. */
  nativeCamera: boolean;
  isLocal: boolean;
  presenting: boolean;
  onCameraSurface?: (identity: string, element: HTMLElement | null) => void;
  className?: string;
}

export function participantName(participant: { identity: string; displayName?: string }): string {
  return participant.displayName?.trim() || participant.identity;
}

export function initialsOf(name: string): string {
  const words = name.trim().split(/\s+/).filter(Boolean);
  if (words.length > 1) return (words[0]![0]! + words[1]![0]!).toUpperCase();
  return Array.from(name.trim()).slice(0, 2).join('').toUpperCase();
}

// The same icon elements for every tile: unchanged badges are not rendered again, and a muted
// microphone is the same icon struck through, so that muting changes a class, not the icon.
const MIC = <Mic size={14} />;
const SHARING = <MonitorUp size={14} />;

function MicrophoneBadge({
  enabled,
  speaking,
  label,
}: {
  enabled: boolean | undefined | null;
  speaking: boolean;
  label: string;
}) {
  const state = enabled === true ? 'enabled' : enabled === false ? 'disabled' : 'unknown';
  return (
    <span
      role="img"
      data-mic-state={state}
      aria-label={label}
      className={`relative inline-flex h-6 w-6 items-center justify-center rounded-full bg-black/50 text-white ${
        speaking && enabled ? 'animate-pulse ring-2 ring-emerald-400' : ''
      }`}
    >
      {MIC}
      <span
        aria-hidden
        className={`absolute h-[2px] w-4 rotate-45 rounded bg-current ${enabled === false ? '' : 'hidden'}`}
      />
    </span>
  );
}

/** The participant's picture, else the initials of the name. */
export const TileAvatar = memo(function TileAvatar({
  name,
  avatarUrl,
}: {
  name: string;
  avatarUrl?: string | null;
}) {
  if (avatarUrl)
    return <img src={avatarUrl} alt="" className="h-14 w-14 rounded-full object-cover" />;
  return (
    <span className="flex h-14 w-14 items-center justify-center rounded-full bg-slate-600 text-lg font-semibold text-white">
      {initialsOf(name)}
    </span>
  );
});

/** The top-right badges of a tile: sharing the screen, and the microphone; again only on change. */
export const TileBadges = memo(function TileBadges({
  labels,
  presenting,
  microphoneEnabled,
  speaking,
}: {
  labels: TileLabels;
  presenting: boolean;
  microphoneEnabled: boolean | undefined | null;
  speaking: boolean;
}) {
  const micState =
    microphoneEnabled === true ? 'enabled' : microphoneEnabled === false ? 'disabled' : 'unknown';
  return (
    <div className="absolute right-2 top-2 flex gap-1">
      {presenting && (
        <span
          role="img"
          aria-label={labels.presenting}
          className="inline-flex h-6 w-6 items-center justify-center rounded-full bg-sky-600 text-white"
        >
          {SHARING}
        </span>
      )}
      <MicrophoneBadge
        enabled={microphoneEnabled}
        speaking={speaking}
        label={labels.microphone[micState]}
      />
    </div>
  );
});

export const ParticipantTile = memo(function ParticipantTile({
  labels,
  participant,
  cameraTrack,
  nativeCamera,
  isLocal,
  presenting,
  onCameraSurface,
  className,
}: Props) {
  const surfaceRef = useSurfaceRef(participant.identity, onCameraSurface);
  const name = participantName(participant);
  const cameraOn = participant.cameraEnabled === true;
  const showNativeSurface = nativeCamera && cameraOn;
  const showTrack = !nativeCamera && cameraTrack !== null;
  const videoShown = showNativeSurface || showTrack;
  return (
    <div
      data-participant={participant.identity}
      className={`relative flex min-h-[96px] items-center justify-center overflow-hidden rounded-lg bg-slate-800 ${className ?? ''}`}
    >
      {showNativeSurface && (
        <div
          data-camera-surface={participant.identity}
          ref={surfaceRef}
          className="absolute inset-0"
        />
      )}
      {showTrack && cameraTrack && (
        <CallVideoSurface
          track={cameraTrack}
          mirrored={isLocal}
          className="absolute inset-0 h-full w-full object-cover"
        />
      )}
      {!videoShown && <TileAvatar name={name} avatarUrl={participant.avatarUrl} />}
      <TileBadges
        labels={labels}
        presenting={presenting}
        microphoneEnabled={participant.microphoneEnabled}
        speaking={participant.isSpeaking === true}
      />
      <span
        className="absolute bottom-1 left-2 max-w-[85%] truncate text-xs text-white"
        data-tile-name
      >
        {name}
      </span>
    </div>
  );
});
