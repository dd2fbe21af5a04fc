// The voice transcoder: FFmpeg built for the page (WebAssembly, in a worker of its own), loaded
// on first use and kept; it turns a recording into AAC in MP4.
import type { FFmpeg } from '@ffmpeg/ffmpeg';
import coreURL from '@ffmpeg/core?url';
import wasmURL from '@ffmpeg/core/wasm?url';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';

const log = createLogger('VoiceTranscode');

/** A conversion that takes longer ends the engine; the next one loads it again. */
export const VOICE_TRANSCODE_TIMEOUT_MS = 60_000;
export const VOICE_TRANSCODE_TIMEOUT = 'VOICE_TRANSCODE_TIMEOUT';

let engine: Promise<FFmpeg> | null = null;

function loadEngine(): Promise<FFmpeg> {
  if (!engine) {
    const loading = (async () => {
      const { FFmpeg } = await import('@ffmpeg/ffmpeg');
      const ffmpeg = new FFmpeg();
      await ffmpeg.load({ coreURL, wasmURL });
      return ffmpeg;
    })().catch((error: unknown) => {
      // logged, and loaded again on the next use
      log.warn('FFmpeg load failed', String(error));
      if (engine === loading) engine = null;
      throw new Error(
        `FFmpeg load failed: ${error instanceof Error ? error.message : String(error)}`,
      );
    });
    engine = loading;
  }
  return engine;
}

/** The input's extension by the recording's type. */
export function inputExtensionOf(type: string): string {
  const lower = type.toLowerCase();
  if (lower.includes('webm')) return 'webm';
  if (lower.includes('ogg')) return 'ogg';
  if (lower.includes('mp4')) return 'mp4';
  return 'bin';
}

/** The FFmpeg command line that makes `input` AAC at 128 kbit/s in `output`, ready to stream. */
export const transcodeArguments = (input: string, output: string): string[] => [
  '-y',
  '-i',
  input,
  '-vn',
  '-c:a',
  'aac',
  '-b:a',
  '128k',
  '-movflags',
  '+faststart',
  output,
];

/** Converts `file` and names the result `outputName` ("audio/mp4"). */
export async function transcodeWithFfmpeg(file: File, outputName: string): Promise<File> {
  const ffmpeg = await loadEngine();
  const stamp = Date.now();
  const input = `input-${stamp}.${inputExtensionOf(file.type)}`;
  const output = `output-${stamp}.m4a`;
  let timer: ReturnType<typeof setTimeout> | undefined;
  let timedOut = false;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      timedOut = true;
      reject(new Error(VOICE_TRANSCODE_TIMEOUT));
    }, VOICE_TRANSCODE_TIMEOUT_MS);
  });
  const run = async (): Promise<File> => {
    await ffmpeg.writeFile(input, new Uint8Array(await file.arrayBuffer()));
    const code = await ffmpeg.exec(transcodeArguments(input, output));
    if (code !== 0) throw new Error(`FFmpeg exited with code ${code}`);
    const data = await ffmpeg.readFile(output);
    if (typeof data === 'string') throw new Error(translate('chat:media.voice.invalidOutput'));
    return new File([data as Uint8Array<ArrayBuffer>], outputName, { type: 'audio/mp4' });
  };
  try {
    return await Promise.race([run(), limit]);
  } finally {
    clearTimeout(timer);
    if (timedOut) {
      ffmpeg.terminate();
      if (engine && (await engine.catch(() => null)) === ffmpeg) engine = null;
    } else {
      // the files of this run, whichever of them exist
      await Promise.allSettled([ffmpeg.deleteFile(input), ffmpeg.deleteFile(output)]);
    }
  }
}
