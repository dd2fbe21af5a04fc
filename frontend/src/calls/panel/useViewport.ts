// The page's viewport size, following resizes.
import { useEffect, useState } from 'react';
import { DEFAULT_VIEWPORT, type Viewport } from './geometry';

export function readViewport(): Viewport {
  if (typeof window === 'undefined' || !window.innerWidth || !window.innerHeight)
    return DEFAULT_VIEWPORT;
  return { width: window.innerWidth, height: window.innerHeight };
}

export function useViewport(): Viewport {
  const [viewport, setViewport] = useState(readViewport);
  useEffect(() => {
    const update = () => setViewport(readViewport());
    window.addEventListener('resize', update);
    return () => window.removeEventListener('resize', update);
  }, []);
  return viewport;
}
