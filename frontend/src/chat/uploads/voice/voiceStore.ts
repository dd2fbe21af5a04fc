// The composer's voice state per room: recording (with its seconds), recorded and waiting, or
// sending; and the start error shown above the composer for 2.2 s.
import { toast } from 'sonner';
import { create } from 'zustand';
import { translate } from '@/i18n';
import { registerSessionPart } from '@/session/accountSession';
import type { MediaSender } from '../sendMedia';
import {
  VoiceRecorder,
  VoiceStartError,
  type RecorderEnvironment,
  type VoiceRecording,
} from './voiceRecorder';
import { sendVoice } from './voiceSend';

export const VOICE_ERROR_MS = 2200;

export type VoicePhase =
  | { phase: 'starting' }
  | { phase: 'recording'; seconds: number }
  | { phase: 'recorded'; recording: VoiceRecording }
  | { phase: 'sending'; recording: VoiceRecording };

export interface VoiceError {
  text: string;
  denied: boolean;
}

interface VoiceState {
  byRoom: Record<string, VoicePhase>;
  errorByRoom: Record<string, VoiceError>;
}

export const useVoiceStore = create<VoiceState>(() => ({ byRoom: {}, errorByRoom: {} }));

const text = (key: string) => translate(`chat:media.voice.${key}`);
const recorders = new Map<string, VoiceRecorder>();
const errorTimers = new Map<string, ReturnType<typeof setTimeout>>();

/** How recorders reach the microphone; tests give their own. */
export const voiceDeps: { environment?: () => RecorderEnvironment } = {};

function setPhase(roomId: string, phase: VoicePhase | null): void {
  useVoiceStore.setState((state) => {
    const byRoom = { ...state.byRoom };
    if (phase) byRoom[roomId] = phase;
    else delete byRoom[roomId];
    return { byRoom };
  });
}

export const voicePhaseOf = (roomId: string) => useVoiceStore.getState().byRoom[roomId];

function showError(roomId: string, error: VoiceError): void {
  useVoiceStore.setState((state) => ({ errorByRoom: { ...state.errorByRoom, [roomId]: error } }));
  clearTimeout(errorTimers.get(roomId));
  errorTimers.set(
    roomId,
    setTimeout(() => {
      errorTimers.delete(roomId);
      useVoiceStore.setState((state) => {
        const errorByRoom = { ...state.errorByRoom };
        delete errorByRoom[roomId];
        return { errorByRoom };
      });
    }, VOICE_ERROR_MS),
  );
}

const START_TEXTS = {
  unsupported: 'unsupported',
  denied: 'denied',
  noDevice: 'noDevice',
  busy: 'busy',
  failed: 'startFailed',
} as const;

export async function startVoice(roomId: string): Promise<void> {
  if (voicePhaseOf(roomId)) return;
  setPhase(roomId, { phase: 'starting' });
  const recorder = new VoiceRecorder((event) => {
    if (recorders.get(roomId) !== recorder) return;
    if (event.kind === 'tick') setPhase(roomId, { phase: 'recording', seconds: event.seconds });
    else finish(roomId, event.result);
  }, voiceDeps.environment?.());
  recorders.set(roomId, recorder);
  try {
    await recorder.start();
    // cancelled while the microphone opened: it is closed again
    if (recorders.get(roomId) !== recorder) recorder.cancel();
    else setPhase(roomId, { phase: 'recording', seconds: 0 });
  } catch (error) {
    recorders.delete(roomId);
    setPhase(roomId, null);
    const kind = error instanceof VoiceStartError ? error.kind : 'failed';
    const shown = text(START_TEXTS[kind]);
    showError(roomId, {
      text: shown,
      denied: kind === 'denied' || /權限|拒绝|拒絕/.test(shown),
    });
  }
}

function finish(roomId: string, recording: VoiceRecording | null): void {
  recorders.delete(roomId);
  if (recording && recording.blob.size === 0) {
    // the recorder gave no audio at all: nothing to send, and not the user's doing
    setPhase(roomId, null);
    toast.error(text('startFailed'));
  } else if (recording) setPhase(roomId, { phase: 'recorded', recording });
  else {
    setPhase(roomId, null);
    toast.error(text('tooShort'));
  }
}

export async function stopVoice(roomId: string): Promise<void> {
  const recorder = recorders.get(roomId);
  if (!recorder) return;
  finish(roomId, await recorder.stop());
}

/** Drops a recording under way or waiting, silently (cancel, a room change, closing). */
export function cancelVoice(roomId: string): void {
  recorders.get(roomId)?.cancel();
  recorders.delete(roomId);
  const phase = voicePhaseOf(roomId);
  if (phase && phase.phase !== 'sending') setPhase(roomId, null);
}

export async function sendRecordedVoice(roomId: string, send: MediaSender): Promise<boolean> {
  const phase = voicePhaseOf(roomId);
  if (phase?.phase !== 'recorded') return false;
  setPhase(roomId, { phase: 'sending', recording: phase.recording });
  const outcome = await sendVoice(roomId, phase.recording, send);
  if (outcome.sent) {
    setPhase(roomId, null);
    return true;
  }
  setPhase(roomId, { phase: 'recorded', recording: phase.recording });
  if (outcome.error) toast.error(outcome.error);
  return false;
}

function forgetVoice(): void {
  for (const roomId of [...recorders.keys()]) cancelVoice(roomId);
  errorTimers.forEach((timer) => clearTimeout(timer));
  errorTimers.clear();
  useVoiceStore.setState({ byRoom: {}, errorByRoom: {} });
}

registerSessionPart({ name: 'voice messages', ends: ['sign-out'], drop: forgetVoice });

export const resetVoiceForTests = forgetVoice;
