import { create } from 'qrcode';
import { describe, expect, it } from 'vitest';
import { QR_MARGIN_MODULES, loginQrDrawing, loginQrUrl } from './loginQr';

/** The modules the path strokes: each "M x y hN" darkens N modules from column x of row y - 0.5. */
function strokedModules(side: number, path: string): Uint8Array {
  const grid = new Uint8Array(side * side);
  for (const [, x, y, run] of path.matchAll(/M(\d+) (\d+(?:\.5)?)h(\d+)/g)) {
    const row = Number(y) - 0.5;
    for (let col = Number(x); col < Number(x) + Number(run); col += 1) grid[row * side + col] += 1;
  }
  return grid;
}

describe('the login QR drawing', () => {
  it.each([
    ['a short token', loginQrUrl('abc', null)],
    ['a long token', loginQrUrl('x'.repeat(180), null)],
    ['a token that needs escaping', loginQrUrl('a b/c?d=e&f', null)],
  ])('strokes exactly the dark modules of the code, inside a quiet zone (%s)', (_, url) => {
    const { modules } = create(url, { errorCorrectionLevel: 'M' });
    const drawing = loginQrDrawing(url);
    expect(drawing.side).toBe(modules.size + 2 * QR_MARGIN_MODULES);
    // the whole path is runs of the form above, and no module is stroked twice
    expect(drawing.darkPath.replace(/M\d+ \d+\.5h\d+/g, '')).toBe('');
    const stroked = strokedModules(drawing.side, drawing.darkPath);
    const expected = new Uint8Array(drawing.side * drawing.side);
    for (let row = 0; row < modules.size; row += 1) {
      for (let col = 0; col < modules.size; col += 1) {
        expected[(row + QR_MARGIN_MODULES) * drawing.side + col + QR_MARGIN_MODULES] = modules.data[
          row * modules.size + col
        ]
          ? 1
          : 0;
      }
    }
    expect(stroked).toEqual(expected);
  });
});
