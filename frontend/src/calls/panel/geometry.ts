// Where the floating call window sits in the page, and how dragging and resizing move it.

export interface WindowGeometry {
  left: number;
  top: number;
  width: number;
  height: number;
}

export interface Viewport {
  width: number;
  height: number;
}

export const DEFAULT_VIEWPORT: Viewport = { width: 1280, height: 720 };
const MIN_WIDTH = 520;
const MIN_HEIGHT = 420;

export function defaultGeometry(viewport: Viewport): WindowGeometry {
  const width = Math.max(1, Math.min(640, viewport.width - 32));
  const height = Math.max(1, Math.min(500, viewport.height - 32));
  return {
    left: Math.max(0, Math.round((viewport.width - width) / 2)),
    top: Math.max(0, Math.round((viewport.height - height) / 2)),
    width,
    height,
  };
}

const clamp = (value: number, low: number, high: number) =>
  Math.min(Math.max(value, low), Math.max(low, high));

/** The window moved to a place inside the viewport. */
export function placeWithin(geometry: WindowGeometry, viewport: Viewport): WindowGeometry {
  return {
    ...geometry,
    left: clamp(geometry.left, 0, viewport.width - geometry.width),
    top: clamp(geometry.top, 0, viewport.height - geometry.height),
  };
}

/** The window resized from its bottom-right corner, kept between its minimum and the viewport. */
export function resizeWithin(
  geometry: WindowGeometry,
  width: number,
  height: number,
  viewport: Viewport,
): WindowGeometry {
  const roomRight = viewport.width - geometry.left;
  const roomBelow = viewport.height - geometry.top;
  return {
    ...geometry,
    width: clamp(width, Math.min(MIN_WIDTH, roomRight), roomRight),
    height: clamp(height, Math.min(MIN_HEIGHT, roomBelow), roomBelow),
  };
}

export function fillViewport(viewport: Viewport): WindowGeometry {
  return { left: 0, top: 0, width: viewport.width, height: viewport.height };
}
