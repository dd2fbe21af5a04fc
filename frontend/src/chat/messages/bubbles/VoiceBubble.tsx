// A voice message: play button, length and waveform; a skeleton while sending.
import { useRowTranslation } from '@/i18n/useRowTranslation';
import type { ChatMessage } from '../../chatTypes';
import { messageMedia } from '../mediaSeam';
import { voiceDurationText } from '../mediaSizes';

function waveformOf(message: ChatMessage): number[] {
  const raw = message.structuredContent?.waveform;
  return Array.isArray(raw)
    ? raw.filter((v): v is number => typeof v === 'number' && Number.isFinite(v)).slice(0, 48)
    : [];
}

export function VoiceBubble({ message }: { message: ChatMessage }) {
  const { t } = useRowTranslation('chat');
  if (message.status === 'sending')
    return (
      <div
        data-testid="voice-skeleton"
        className="h-9 w-32 animate-pulse rounded-lg bg-slate-200"
      />
    );
  const bars = waveformOf(message);
  const peak = Math.max(1, ...bars);
  return (
    <button
      type="button"
      data-testid="voice-bubble"
      className="flex min-w-[96px] items-center gap-2 rounded-lg border border-slate-200 bg-white px-[11px] py-[7px] text-sm"
      aria-label={t('messages.media.playVoice')}
      onClick={() => messageMedia().playVoice(message)}
    >
      <span aria-hidden>▶</span>
      {bars.length > 0 && (
        <span className="flex h-5 items-end gap-px">
          {bars.map((value, index) => (
            <span
              key={index}
              className="w-0.5 bg-slate-400"
              style={{ height: `${Math.max(10, (value / peak) * 100)}%` }}
            />
          ))}
        </span>
      )}
      <span>{voiceDurationText(message.attachment?.duration)}</span>
    </button>
  );
}
