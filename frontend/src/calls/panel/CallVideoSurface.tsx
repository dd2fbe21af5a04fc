// One video of the call: a still frame from the shell drawn into a canvas at its own size, or a
// media track attached to a video element.
import { useEffect, useRef, useState } from 'react';
import type { CallVideoTrack } from '../engine/callEngineTypes';

interface Props {
  track: CallVideoTrack;
  className?: string;
  mirrored?: boolean;
}

function FrameCanvas({ track, className, mirrored }: Props) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const width = track.nativeFrameWidth ?? 0;
  const height = track.nativeFrameHeight ?? 0;
  const url = track.nativeFrameDataUrl ?? '';
  useEffect(() => {
    let current = true;
    const image = new Image();
    image.onload = () => {
      const context = current ? canvas.current?.getContext('2d') : null;
      if (!context) return;
      context.clearRect(0, 0, context.canvas.width, context.canvas.height);
      context.drawImage(image, 0, 0, context.canvas.width, context.canvas.height);
    };
    image.src = url;
    return () => {
      current = false;
      image.onload = null;
    };
  }, [url, width, height]);
  return (
    <canvas
      ref={canvas}
      data-video-id={track.id}
      width={width || undefined}
      height={height || undefined}
      className={className}
      style={{
        aspectRatio: width && height ? `${width} / ${height}` : undefined,
        transform: mirrored ? 'scaleX(-1)' : undefined,
      }}
    />
  );
}

function TrackVideo({ track, className, mirrored }: Props) {
  const video = useRef<HTMLVideoElement>(null);
  const [ratio, setRatio] = useState<string | undefined>(undefined);
  const handle = track.track;
  useEffect(() => {
    const element = video.current;
    if (!element) return undefined;
    handle.attach(element);
    return () => {
      handle.detach(element);
    };
  }, [handle]);
  return (
    <video
      ref={video}
      data-video-id={track.id}
      autoPlay
      playsInline
      className={className}
      onLoadedMetadata={(event) => {
        const { videoWidth, videoHeight } = event.currentTarget;
        if (videoWidth && videoHeight) setRatio(`${videoWidth} / ${videoHeight}`);
      }}
      style={{ aspectRatio: ratio, transform: mirrored ? 'scaleX(-1)' : undefined }}
    />
  );
}

export function CallVideoSurface(props: Props) {
  return props.track.nativeFrameDataUrl ? <FrameCanvas {...props} /> : <TrackVideo {...props} />;
}
