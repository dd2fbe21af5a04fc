// A video's poster frame: up to five candidate times are looked at, the first frame that is not
// blank wins, else the best-scoring one when the candidates or the time run out.
import { createLogger } from '@/lib/logger';
import { releaseMediaElement } from '@/lib/mediaElements';

const log = createLogger('VideoPoster');

export const POSTER_LIMITS = { defaultMs: 1200, pickingMs: 2500, sendingMs: 1500 };
const MAX_WIDTH = 480;
const SAMPLE_PIXELS = 4096;
const POSTER_QUALITY = 0.82;

const round2 = (value: number) => Math.round(value * 100) / 100;

/** The times looked at for a video of `duration` seconds; [0] when the duration is unknown. */
export function posterCandidateTimes(duration: number): number[] {
  if (!Number.isFinite(duration) || duration <= 0) return [0];
  const raw = [
    0.1,
    Math.min(1, 0.25 * duration),
    Math.min(2.5, 0.4 * duration),
    Math.min(5, 0.6 * duration),
    Math.min(10, 0.8 * duration),
  ];
  const times: number[] = [];
  for (const time of raw) {
    const clamped = round2(Math.min(Math.max(time, 0), Math.max(0, duration - 0.05)));
    if (times.every((earlier) => Math.abs(earlier - clamped) > 0.08)) times.push(clamped);
  }
  return times;
}

export interface FrameStats {
  mean: number;
  deviation: number;
  darkRatio: number;
  brightRatio: number;
}

/** Luminance statistics of RGBA pixels, sampled at about 4096 evenly spaced pixels. */
export function frameStatsOf(rgba: Uint8ClampedArray | Uint8Array): FrameStats {
  const pixels = Math.floor(rgba.length / 4);
  if (pixels === 0) return { mean: 0, deviation: 0, darkRatio: 1, brightRatio: 0 };
  const step = Math.max(1, Math.floor(pixels / SAMPLE_PIXELS));
  let count = 0;
  let sum = 0;
  let squares = 0;
  let dark = 0;
  let bright = 0;
  for (let pixel = 0; pixel < pixels; pixel += step) {
    const at = pixel * 4;
    const alpha = rgba[at + 3]! / 255;
    const luminance =
      alpha * (0.2126 * rgba[at]! + 0.7152 * rgba[at + 1]! + 0.0722 * rgba[at + 2]!);
    count += 1;
    sum += luminance;
    squares += luminance * luminance;
    if (luminance < 24) dark += 1;
    if (luminance > 48) bright += 1;
  }
  const mean = sum / count;
  return {
    mean: round2(mean),
    deviation: round2(Math.sqrt(Math.max(0, squares / count - mean * mean))),
    darkRatio: round2(dark / count),
    brightRatio: round2(bright / count),
  };
}

export const isBlankFrame = (stats: FrameStats) =>
  stats.mean <= 18 && stats.deviation <= 10 && stats.darkRatio >= 0.97 && stats.brightRatio <= 0.01;

export const frameScore = (stats: FrameStats) =>
  stats.mean + 2 * stats.deviation + 120 * stats.brightRatio - 10 * stats.darkRatio;

function waitFor(video: HTMLVideoElement, event: string, deadline: number): Promise<boolean> {
  return new Promise((resolve) => {
    const timer = setTimeout(() => done(false), Math.max(0, deadline - Date.now()));
    const onEvent = () => done(true);
    const onError = () => done(false);
    function done(ok: boolean) {
      clearTimeout(timer);
      video.removeEventListener(event, onEvent);
      video.removeEventListener('error', onError);
      resolve(ok);
    }
    video.addEventListener(event, onEvent, { once: true });
    video.addEventListener('error', onError, { once: true });
  });
}

/** The poster of a video file as a JPEG data URL, or undefined when none could be drawn. */
export async function videoPosterOf(
  source: Blob | string,
  limitMs: number = POSTER_LIMITS.defaultMs,
): Promise<string | undefined> {
  const deadline = Date.now() + limitMs;
  const video = document.createElement('video');
  const url = typeof source === 'string' ? source : URL.createObjectURL(source);
  video.muted = true;
  video.preload = 'auto';
  video.playsInline = true;
  video.src = url;
  const canvas = document.createElement('canvas');
  try {
    if (!(await waitFor(video, 'loadeddata', deadline))) return undefined;
    const width = Math.min(MAX_WIDTH, video.videoWidth || MAX_WIDTH);
    const height = Math.max(
      1,
      Math.round((video.videoHeight || width) * (width / (video.videoWidth || width))),
    );
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext('2d', { willReadFrequently: true });
    if (!context) return undefined;
    let best: { score: number; url: string } | undefined;
    for (const time of posterCandidateTimes(video.duration)) {
      if (Date.now() >= deadline) break;
      if (Math.abs(video.currentTime - time) > 0.001) {
        video.currentTime = time;
        if (!(await waitFor(video, 'seeked', deadline))) break;
      }
      context.drawImage(video, 0, 0, width, height);
      const stats = frameStatsOf(context.getImageData(0, 0, width, height).data);
      const frame = canvas.toDataURL('image/jpeg', POSTER_QUALITY);
      if (!isBlankFrame(stats)) return frame;
      const score = frameScore(stats);
      if (!best || score > best.score) best = { score, url: frame };
    }
    return best?.url;
  } catch (error) {
    log.warn('no poster', String(error));
    return undefined;
  } finally {
    releaseMediaElement(video);
    if (typeof source !== 'string') URL.revokeObjectURL(url);
    canvas.width = 0;
  }
}

const running = new WeakMap<Blob, Promise<string | undefined>>();

/**
 * The poster of a video file, sharing a run already under way for the same file (the tray's, when
 * the file is sent before its poster is ready): each video is loaded once at a time. A caller
 * that joins a run waits at most its own limit for it.
 */
export function sharedPosterOf(
  file: Blob,
  limitMs: number,
  compute: (file: Blob, limitMs: number) => Promise<string | undefined> = videoPosterOf,
): Promise<string | undefined> {
  const current = running.get(file);
  if (current) {
    let timer: ReturnType<typeof setTimeout> | undefined;
    const limit = new Promise<undefined>((resolve) => {
      timer = setTimeout(() => resolve(undefined), limitMs);
    });
    return Promise.race([current, limit]).finally(() => clearTimeout(timer));
  }
  const run = compute(file, limitMs).finally(() => {
    if (running.get(file) === run) running.delete(file);
  });
  running.set(file, run);
  return run;
}
