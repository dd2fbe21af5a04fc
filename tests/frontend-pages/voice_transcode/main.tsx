// The voice transcoder in a page of its own: `window.transcodeTone` records a tone with the
// engine's own MediaRecorder, converts it with FFmpeg in the page and describes the result.
import { transcodeWithFfmpeg } from "@/chat/uploads/voice/ffmpegTranscoder";

interface Described {
  name: string;
  type: string;
  recordedType: string;
  boxes: string[];
  hasAac: boolean;
  duration: number;
  frequency: number;
  base64: string;
}

/** Records `seconds` of a `frequency` Hz sine as the engine's WebM (Opus). */
async function recordTone(frequency: number, seconds: number): Promise<Blob> {
  const context = new AudioContext();
  const oscillator = new OscillatorNode(context, { frequency });
  const destination = context.createMediaStreamDestination();
  oscillator.connect(destination);
  oscillator.start();
  const recorder = new MediaRecorder(destination.stream, {
    mimeType: "audio/webm;codecs=opus",
  });
  const chunks: Blob[] = [];
  recorder.ondataavailable = (event) => chunks.push(event.data);
  const stopped = new Promise((resolve) => (recorder.onstop = resolve));
  recorder.start(200);
  await new Promise((resolve) => setTimeout(resolve, seconds * 1000));
  recorder.stop();
  await stopped;
  oscillator.stop();
  await context.close();
  return new Blob(chunks, { type: recorder.mimeType });
}

/** The top-level box types of an ISO media file. */
function topBoxes(bytes: Uint8Array): string[] {
  const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
  const boxes: string[] = [];
  for (let at = 0; at + 8 <= bytes.length;) {
    const size = view.getUint32(at);
    boxes.push(String.fromCharCode(...bytes.subarray(at + 4, at + 8)));
    if (size < 8) break;
    at += size;
  }
  return boxes;
}

/** The dominant frequency of the middle second, by counting rising zero crossings. */
function frequencyOf(samples: Float32Array, rate: number): number {
  const from = Math.floor(samples.length / 2 - rate / 2);
  let crossings = 0;
  for (let i = Math.max(1, from); i < from + rate && i < samples.length; i += 1)
    if (samples[i - 1]! < 0 && samples[i]! >= 0) crossings += 1;
  return crossings;
}

declare global {
  interface Window {
    transcodeTone(frequency: number, seconds: number): Promise<Described>;
  }
}

window.transcodeTone = async (frequency, seconds) => {
  const recorded = await recordTone(frequency, seconds);
  const input = new File([recorded], "voice-1.webm", { type: recorded.type });
  const result = await transcodeWithFfmpeg(input, "voice-1.m4a");
  const bytes = new Uint8Array(await result.arrayBuffer());
  const text = new TextDecoder("latin1").decode(bytes);
  const decoder = new OfflineAudioContext(1, 1, 48000);
  const audio = await decoder.decodeAudioData(bytes.slice().buffer);
  return {
    name: result.name,
    type: result.type,
    recordedType: recorded.type,
    boxes: topBoxes(bytes),
    hasAac: text.includes("mp4a"),
    duration: audio.duration,
    frequency: frequencyOf(audio.getChannelData(0), audio.sampleRate),
    base64: btoa(Array.from(bytes, (byte) => String.fromCharCode(byte)).join("")),
  };
};
