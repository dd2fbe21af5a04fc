// Sizes and positions as the window commands take and answer them. Logical units are CSS pixels;
// physical units are device pixels (logical times the scale factor).

export class LogicalSize {
  readonly type = 'Logical' as const;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  toPhysical(scaleFactor: number): PhysicalSize {
    return new PhysicalSize(
      Math.round(this.width * scaleFactor),
      Math.round(this.height * scaleFactor),
    );
  }
}

export class PhysicalSize {
  readonly type = 'Physical' as const;
  constructor(
    readonly width: number,
    readonly height: number,
  ) {}
  toLogical(scaleFactor: number): LogicalSize {
    return new LogicalSize(this.width / scaleFactor, this.height / scaleFactor);
  }
}

export class LogicalPosition {
  readonly type = 'Logical' as const;
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}
  toPhysical(scaleFactor: number): PhysicalPosition {
    return new PhysicalPosition(Math.round(this.x * scaleFactor), Math.round(this.y * scaleFactor));
  }
}

export class PhysicalPosition {
  readonly type = 'Physical' as const;
  constructor(
    readonly x: number,
    readonly y: number,
  ) {}
  toLogical(scaleFactor: number): LogicalPosition {
    return new LogicalPosition(this.x / scaleFactor, this.y / scaleFactor);
  }
}

/** A plain {width, height} counts as logical. */
export type SizeInput = LogicalSize | PhysicalSize | { width: number; height: number };
/** A plain {x, y} counts as logical. */
export type PositionInput = LogicalPosition | PhysicalPosition | { x: number; y: number };

export interface WireSize {
  type: 'Logical' | 'Physical';
  width: number;
  height: number;
}
export interface WirePosition {
  type: 'Logical' | 'Physical';
  x: number;
  y: number;
}

export function wireSize(size: SizeInput): WireSize {
  const type = 'type' in size ? size.type : 'Logical';
  return { type, width: size.width, height: size.height };
}

export function wirePosition(position: PositionInput): WirePosition {
  const type = 'type' in position ? position.type : 'Logical';
  return { type, x: position.x, y: position.y };
}

/** A display with its work area (the part not taken by panels and docks), in physical pixels. */
export interface Monitor {
  name: string | null;
  position: PhysicalPosition;
  size: PhysicalSize;
  scaleFactor: number;
  workArea: { position: PhysicalPosition; size: PhysicalSize };
}

interface WireMonitor {
  name: string | null;
  position: { x: number; y: number };
  size: { width: number; height: number };
  scaleFactor: number;
  workArea: { position: { x: number; y: number }; size: { width: number; height: number } };
}

export function monitorFromWire(wire: WireMonitor | null): Monitor | null {
  if (!wire) return null;
  return {
    name: wire.name,
    position: new PhysicalPosition(wire.position.x, wire.position.y),
    size: new PhysicalSize(wire.size.width, wire.size.height),
    scaleFactor: wire.scaleFactor,
    workArea: {
      position: new PhysicalPosition(wire.workArea.position.x, wire.workArea.position.y),
      size: new PhysicalSize(wire.workArea.size.width, wire.workArea.size.height),
    },
  };
}

export type { WireMonitor };
