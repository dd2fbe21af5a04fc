// The rectangles of the page's video surfaces, sent to the shell so that it draws the native
// videos over them; kept current on the next animation frame after any change.
import { useEffect, useRef } from 'react';
import { createLogger } from '@/lib/logger';
import {
  nativeCallSetCameraStageFrames,
  nativeCallSetPresentationStageFrame,
  type NativeCallCameraStageFrame,
  type NativeCallPresentationStageFrame,
} from '@/shell';

const log = createLogger('[CallMeetingPanel]');

export function stageRectOf(element: Element): NativeCallPresentationStageFrame {
  const box = element.getBoundingClientRect();
  return {
    x: Math.max(0, Math.round(box.left)),
    y: Math.max(0, Math.round(box.top)),
    width: Math.max(1, Math.round(box.width)),
    height: Math.max(1, Math.round(box.height)),
    viewportWidth: window.innerWidth,
    viewportHeight: window.innerHeight,
  };
}

/** Sends one after the other, each waiting for the previous one; failures go to `onError`. */
function useChainedSender<T>(send: (value: T) => Promise<void>, onError: (error: unknown) => void) {
  const chain = useRef<Promise<void>>(Promise.resolve());
  return (value: T) => {
    chain.current = chain.current.then(() => send(value)).catch(onError);
  };
}

function observeSizes(elements: readonly Element[], onResize: () => void): () => void {
  window.addEventListener('resize', onResize);
  const observer = typeof ResizeObserver === 'undefined' ? null : new ResizeObserver(onResize);
  for (const element of elements) observer?.observe(element);
  return () => {
    window.removeEventListener('resize', onResize);
    observer?.disconnect();
  };
}

const ignore = () => undefined;

/**
 * Keeps the shell's presentation stage on `surface` while `visible`; null otherwise, and on
 * unmount. Does nothing when the shell does not draw the stage (`enabled` false).
 */
export function usePresentationStageFrame(
  enabled: boolean,
  visible: boolean,
  surface: HTMLElement | null,
  changeKey: string,
): void {
  const send = useChainedSender(nativeCallSetPresentationStageFrame, ignore);
  const sendRef = useRef(send);
  sendRef.current = send;
  useEffect(() => {
    if (!enabled) return undefined;
    let frame = 0;
    const schedule = () => {
      cancelAnimationFrame(frame);
      frame = requestAnimationFrame(() => {
        sendRef.current(visible && surface ? stageRectOf(surface) : null);
      });
    };
    schedule();
    const stop = observeSizes(surface ? [surface] : [], schedule);
    return () => {
      cancelAnimationFrame(frame);
      stop();
    };
  }, [enabled, visible, surface, changeKey]);
  useEffect(() => {
    if (!enabled) return undefined;
    return () => sendRef.current(null);
  }, [enabled]);
}

export type CameraStageFrameDetails = Omit<
  NativeCallCameraStageFrame,
  keyof NativeCallPresentationStageFrame
>;

export interface CameraStageEntry {
  details: CameraStageFrameDetails;
  surface: HTMLElement | null;
}

/**
 * Keeps the shell's camera views on the camera surfaces of `entries`; an empty list when there
 * are none, when the layout changes and on unmount.
 */
export function useCameraStageFrames(
  enabled: boolean,
  entries: readonly CameraStageEntry[],
  layoutKey: string,
  changeKey: string,
): void {
  const send = useChainedSender(nativeCallSetCameraStageFrames, (error) =>
    log.warn('sync native camera stage frames failed', error),
  );
  const sendRef = useRef(send);
  sendRef.current = send;
  const entriesRef = useRef(entries);
  entriesRef.current = entries;
  const lastLayout = useRef(layoutKey);
  const pending = useRef(0);
  const scheduleRef = useRef<(() => void) | null>(null);
  const hasEntries = entries.length > 0;
  // the surfaces are observed again only when they are other elements, not on every change
  const surfaces = useRef<readonly (HTMLElement | null)[]>([]);
  const surfaceGeneration = useRef(0);
  const current = entries.map((entry) => entry.surface);
  if (
    current.length !== surfaces.current.length ||
    current.some((surface, i) => surface !== surfaces.current[i])
  ) {
    surfaces.current = current;
    surfaceGeneration.current += 1;
  }
  const generation = surfaceGeneration.current;

  useEffect(() => {
    if (!enabled) return undefined;
    const layoutChanged = lastLayout.current !== layoutKey;
    lastLayout.current = layoutKey;
    if (!hasEntries || layoutChanged) {
      cancelAnimationFrame(pending.current);
      sendRef.current([]);
      if (!hasEntries) return undefined;
    }
    const schedule = () => {
      cancelAnimationFrame(pending.current);
      pending.current = requestAnimationFrame(() => {
        const frames: NativeCallCameraStageFrame[] = [];
        for (const entry of entriesRef.current) {
          if (entry.surface) frames.push({ ...stageRectOf(entry.surface), ...entry.details });
        }
        sendRef.current(frames);
      });
    };
    scheduleRef.current = schedule;
    schedule();
    const stop = observeSizes(
      entriesRef.current.flatMap((entry) => (entry.surface ? [entry.surface] : [])),
      schedule,
    );
    return () => {
      scheduleRef.current = null;
      cancelAnimationFrame(pending.current);
      stop();
    };
  }, [enabled, hasEntries, layoutKey, generation]);

  // any other change sends the frames again on the next animation frame
  useEffect(() => {
    scheduleRef.current?.();
  }, [changeKey]);

  useEffect(() => {
    if (!enabled) return undefined;
    return () => sendRef.current([]);
  }, [enabled]);
}
