// The login QR code: the web host's "/open/login?code=" with the once token, drawn as SVG.
import QRCode from 'qrcode';
import { runtimeConfigLoader, webHost, type RuntimeConfig } from '@/api/runtimeConfig';

export const QR_SIZE_PX = 192;

/** The link of the code, with the web host of the runtime configuration `runtime`. */
export function loginQrUrl(onceToken: string, runtime: RuntimeConfig | null): string {
  return `${webHost(undefined, runtime)}/open/login?code=${encodeURIComponent(onceToken)}`;
}

/** An image URL of the code (SVG, 192 px wide, margin 1). */
export async function loginQrImage(url: string): Promise<string> {
  const svg = await QRCode.toString(url, {
    type: 'svg',
    width: QR_SIZE_PX,
    margin: 1,
    errorCorrectionLevel: 'M',
  });
  return `data:image/svg+xml;charset=utf-8,${encodeURIComponent(svg)}`;
}

/** A code ready to show: its once token, its link and its image. */
export interface LoginQr {
  onceToken: string;
  url: string;
  image: string;
}

/** A new code, with the once token from `requestOnceToken`. */
export async function newLoginQr(requestOnceToken: () => Promise<string>): Promise<LoginQr> {
  // The code needs both the once token and the runtime configuration: ask them together.
  // The loader answers null on any failure, so it never leaves a rejection behind.
  const runtime = runtimeConfigLoader.load();
  const onceToken = await requestOnceToken();
  const url = loginQrUrl(onceToken, await runtime);
  return { onceToken, url, image: await loginQrImage(url) };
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
