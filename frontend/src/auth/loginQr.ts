// The login QR code: the web host's "/open/login?code=" with the once token, drawn as SVG.
import { create } from 'qrcode';
import { runtimeConfigLoader, webHost, type RuntimeConfig } from '@/api/runtimeConfig';

export const QR_SIZE_PX = 192;

/** The link of the code, with the web host of the runtime configuration `runtime`. */
export function loginQrUrl(onceToken: string, runtime: RuntimeConfig | null): string {
  return `${webHost(undefined, runtime)}/open/login?code=${encodeURIComponent(onceToken)}`;
}

/** The modules of the quiet zone around the code. */
export const QR_MARGIN_MODULES = 1;

/**
 * What draws the code inline in the page (an image element would load and decode an SVG document
 * of its own first): the side in modules, quiet zone included, and the path of the dark modules,
 * one stroke of width 1 along the middle of each horizontal run.
 */
export interface QrDrawing {
  side: number;
  darkPath: string;
}

/** The drawing of the code of `url` (error correction level M). */
export function loginQrDrawing(url: string): QrDrawing {
  const { modules } = create(url, { errorCorrectionLevel: 'M' });
  const { size, data } = modules;
  let darkPath = '';
  for (let row = 0; row < size; row += 1) {
    let col = 0;
    while (col < size) {
      if (!data[row * size + col]) {
        col += 1;
        continue;
      }
      const start = col;
      while (col < size && data[row * size + col]) col += 1;
      darkPath += `M${start + QR_MARGIN_MODULES} ${row + QR_MARGIN_MODULES + 0.5}h${col - start}`;
    }
  }
  return { side: size + 2 * QR_MARGIN_MODULES, darkPath };
}

/** A code ready to show: its once token, its link and its drawing. */
export interface LoginQr {
  onceToken: string;
  url: string;
  drawing: QrDrawing;
}

/** A new code, with the once token from `requestOnceToken`. */
export async function newLoginQr(requestOnceToken: () => Promise<string>): Promise<LoginQr> {
  // The code needs both the once token and the runtime configuration: ask them together.
  // The loader answers null on any failure, so it never leaves a rejection behind.
  const runtime = runtimeConfigLoader.load();
  const onceToken = await requestOnceToken();
  const url = loginQrUrl(onceToken, await runtime);
  return { onceToken, url, drawing: loginQrDrawing(url) };
}

let ahead: Promise<LoginQr> | null = null;
let aheadArrived: LoginQr | null = null;

/**
 * Starts a code while the start order goes on, for the login page to show first: the once token
 * then travels while the data layer opens. Its failure reaches the page that takes it.
 */
export function prepareLoginQrAhead(requestOnceToken: () => Promise<string>): void {
  const started = newLoginQr(requestOnceToken);
  aheadArrived = null;
  started.then(
    (code) => {
      if (ahead === started) aheadArrived = code;
    },
    () => undefined,
  );
  ahead = started;
}

/** The code started ahead once it has arrived and while nobody took it, else null; takes nothing. */
export function arrivedLoginQrAhead(): LoginQr | null {
  return aheadArrived;
}

/** The code started ahead, once; null when none is waiting. */
export function takeLoginQrAhead(): Promise<LoginQr> | null {
  const taken = ahead;
  ahead = null;
  aheadArrived = null;
  return taken;
}
