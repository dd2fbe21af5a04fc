// The microphone and speaker lists beside the microphone control.
import { Check } from 'lucide-react';
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { CallAudioDevice, CallAudioDeviceKind } from '../engine/callEngineTypes';

interface Props {
  devices: CallAudioDevice[] | undefined;
  selectedMicrophoneId?: string;
  selectedSpeakerId?: string;
  outputSelectionSupported: boolean;
  picks: Partial<Record<CallAudioDeviceKind, string>>;
  onPick(kind: CallAudioDeviceKind, deviceId: string): void;
}

/** The page's own devices, for when the engine knows none. */
async function pageDevices(): Promise<CallAudioDevice[]> {
  const found = (await navigator.mediaDevices?.enumerateDevices?.()) ?? [];
  return found
    .filter((d) => d.kind === 'audioinput' || d.kind === 'audiooutput')
    .map((d) => ({
      kind: d.kind as CallAudioDeviceKind,
      deviceId: d.deviceId || 'default',
      label: d.label || undefined,
    }));
}

export function AudioDeviceMenu({
  devices,
  selectedMicrophoneId,
  selectedSpeakerId,
  outputSelectionSupported,
  picks,
  onPick,
}: Props) {
  const { t } = useTranslation('chat');
  const [fallback, setFallback] = useState<CallAudioDevice[] | null>(null);
  const engineHasNone = !devices || devices.length === 0;
  useEffect(() => {
    if (!engineHasNone) return undefined;
    let current = true;
    pageDevices().then(
      (list) => current && setFallback(list),
      () => current && setFallback([]),
    );
    return () => {
      current = false;
    };
  }, [engineHasNone]);
  const list = engineHasNone ? (fallback ?? []) : devices;
  const section = (kind: CallAudioDeviceKind, title: string, given: string | undefined) => {
    const ofKind = list.filter((d) => d.kind === kind);
    const entries = ofKind.length > 0 ? ofKind : [{ kind, deviceId: 'default', label: undefined }];
    const selected = given ?? picks[kind] ?? entries[0]!.deviceId;
    return (
      <div role="group" aria-label={title} className="py-1">
        <div className="px-3 py-1 text-xs text-slate-400">{title}</div>
        {entries.map((device) => (
          <button
            key={device.deviceId}
            type="button"
            role="menuitemradio"
            aria-checked={device.deviceId === selected}
            onClick={() => onPick(kind, device.deviceId)}
            className="flex w-full items-center gap-2 px-3 py-1 text-left text-sm hover:bg-slate-700"
          >
            <span className="w-4">{device.deviceId === selected && <Check size={14} />}</span>
            <span className="truncate">{device.label || t('callPanel.audio.systemDefault')}</span>
          </button>
        ))}
      </div>
    );
  };
  return (
    <div
      role="menu"
      className="absolute bottom-full left-0 z-10 mb-2 w-64 rounded-lg bg-slate-800 text-white shadow-lg"
    >
      {section('audioinput', t('callPanel.audio.microphones'), selectedMicrophoneId)}
      {outputSelectionSupported ? (
        section('audiooutput', t('callPanel.audio.speakers'), selectedSpeakerId)
      ) : (
        <div className="py-1">
          <div className="px-3 py-1 text-xs text-slate-400">{t('callPanel.audio.speakers')}</div>
          <p className="px-3 py-1 text-sm">{t('callPanel.audio.outputFollowsSystem')}</p>
        </div>
      )}
    </div>
  );
}
