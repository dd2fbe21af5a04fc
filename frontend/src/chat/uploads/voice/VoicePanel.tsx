// The voice panel in place of the composer's text while a recording runs or waits, and the
// start error shown above the composer with the way to the microphone settings.
import { useTranslation } from 'react-i18next';
import { openSystemPane } from '../../composer/systemPanes';
import type { MediaSender } from '../sendMedia';
import { clockOf } from './voiceRecorder';
import {
  cancelVoice,
  sendRecordedVoice,
  stopVoice,
  useVoiceStore,
  type VoicePhase,
} from './voiceStore';

const button = 'rounded border px-2 py-0.5 text-xs';

export function VoicePanel({
  roomId,
  phase,
  send,
}: {
  roomId: string;
  phase: VoicePhase;
  send: MediaSender;
}) {
  const { t } = useTranslation('chat');
  if (phase.phase === 'starting' || phase.phase === 'recording') {
    const seconds = phase.phase === 'recording' ? phase.seconds : 0;
    return (
      <div className="flex flex-1 items-center gap-2 text-sm" data-testid="voice-panel">
        <div className="flex-1">
          <div className="text-red-600">
            {t('media.voice.recording', { time: clockOf(seconds) })}
          </div>
          <div className="text-xs text-slate-500">{t('media.voice.hint')}</div>
        </div>
        <button type="button" className={button} onClick={() => cancelVoice(roomId)}>
          {t('media.voice.cancelRecording')}
        </button>
        <button type="button" className={button} onClick={() => void stopVoice(roomId)}>
          {t('media.voice.stopRecording')}
        </button>
      </div>
    );
  }
  const sending = phase.phase === 'sending';
  return (
    <div className="flex flex-1 items-center gap-2 text-sm" data-testid="voice-panel">
      <div className="flex-1">
        {sending
          ? t('media.voice.transcoding')
          : t('media.voice.recorded', { time: clockOf(phase.recording.duration) })}
      </div>
      <button
        type="button"
        className={button}
        disabled={sending}
        onClick={() => cancelVoice(roomId)}
      >
        {t('media.voice.cancel')}
      </button>
      <button
        type="button"
        className={`${button} bg-sky-600 text-white disabled:opacity-50`}
        disabled={sending}
        onClick={() => void sendRecordedVoice(roomId, send)}
      >
        {t('media.voice.send')}
      </button>
    </div>
  );
}

export function VoiceError({ roomId }: { roomId: string }) {
  const { t } = useTranslation('chat');
  const error = useVoiceStore((state) => state.errorByRoom[roomId]);
  if (!error) return null;
  return (
    <div
      role="alert"
      className="mb-1 flex items-center gap-2 rounded bg-red-50 px-2 py-1 text-xs text-red-600"
    >
      <span className="flex-1">{error.text}</span>
      <button type="button" className="underline" onClick={() => void openSystemPane('microphone')}>
        {t('media.voice.openSettings')}
      </button>
    </div>
  );
}
