// Sending a voice recording: named by its container, made AAC in MP4 ("[VoiceTranscode]"),
// uploaded as "Voice" and sent as a voice message. One send at a time.
import { uploadMessageFile } from '@/api/rest/messageUpload';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import type { SendInput } from '../../chatMappers';
import { sendTagOf } from '../../sending/sendTag';
import { sendTakingOver, type MediaSender } from '../sendMedia';
import type { VoiceRecording } from './voiceRecorder';

const log = createLogger('VoiceTranscode');
const text = (key: string) => translate(`chat:media.voice.${key}`);

/** Turns a recording that is not AAC in MP4 into one. */
export type VoiceTranscoder = (file: File, outputName: string) => Promise<File>;

/** FFmpeg in the page, loaded with its chunk on the first recording that needs it. */
const pageFfmpeg: VoiceTranscoder = async (file, outputName) =>
  (await import('./ffmpegTranscoder')).transcodeWithFfmpeg(file, outputName);

let transcoder: VoiceTranscoder | null = pageFfmpeg;

export function registerVoiceTranscoder(next: VoiceTranscoder | null): void {
  transcoder = next;
}

const baseOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  return (dot < 0 ? name : name.slice(0, dot)) || 'voice';
};

/** The recording as an ".m4a" of type "audio/mp4"; one already so is used unchanged. */
export async function transcodeVoice(file: File): Promise<File> {
  const name = `${baseOf(file.name)}.m4a`;
  if (file.name.toLowerCase().endsWith('.m4a') && file.type.includes('audio/mp4')) return file;
  if (!transcoder) {
    log.warn('no transcoder for this recording', { type: file.type });
    throw new Error(text('transcodeFailed'));
  }
  try {
    const result = await transcoder(file, name);
    return result.type === 'audio/mp4' && result.name === name
      ? result
      : new File([result], name, { type: 'audio/mp4' });
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    log.warn('failed', message);
    if (/ffmpeg/i.test(message) || message === 'VOICE_TRANSCODE_TIMEOUT')
      throw new Error(text('transcodeFailed'));
    throw error;
  }
}

/** The upload name: "voice-" + milliseconds + ".m4a" for MP4 recordings, else ".webm". */
export const voiceFileName = (mimeType: string, now: number) =>
  `voice-${now}.${mimeType.includes('mp4') ? 'm4a' : 'webm'}`;

const sending = new Set<string>();

/**
 * Sends the room's recording; answers whether it went (a failure was shown and the recording is
 * to be kept). A second send while one runs answers false at once.
 */
export async function sendVoice(
  roomId: string,
  recording: VoiceRecording,
  send: MediaSender,
  now: number = Date.now(),
): Promise<{ sent: true } | { sent: false; error?: string }> {
  if (sending.has(roomId)) return { sent: false };
  sending.add(roomId);
  try {
    const type = recording.mimeType || recording.blob.type;
    const recorded = new File([recording.blob], voiceFileName(type, now), { type });
    const file = await transcodeVoice(recorded);
    const uploaded = await uploadMessageFile({ file, fileName: file.name, messageType: 'Voice' });
    if (!uploaded.fileId) throw new Error(text('missingFileId'));
    const input: SendInput = {
      roomId,
      type: 'voice',
      attachment: {
        fileId: uploaded.fileId,
        fileKey: uploaded.fileKey,
        bucketName: uploaded.bucketName,
        fileName: uploaded.fileName || file.name,
        fileUrl: uploaded.fileUrl,
        fileSize: uploaded.fileSize ?? file.size,
        duration: recording.duration,
        mimeType: 'audio/mp4',
      },
    };
    const tag = sendTagOf(roomId);
    if (tag) input.tag = tag;
    const answer = await sendTakingOver(input, send);
    if (
      answer === false ||
      answer === null ||
      (typeof answer === 'object' && answer.status === 'failed')
    )
      return { sent: false, error: text('uploadFailed') };
    return { sent: true };
  } catch (error) {
    log.warn('voice not sent', String(error));
    return {
      sent: false,
      error: (error instanceof Error && error.message) || text('uploadFailed'),
    };
  } finally {
    sending.delete(roomId);
  }
}
