// The login QR code: the web host's "/open/login?code=" with the once token, drawn as SVG.
import QRCode from 'qrcode';
import { webHost, type RuntimeConfig } from '@/api/runtimeConfig';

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
