// QR codes of the administration tabs' links: drawn as PNG or SVG and saved under a Downloads
// sub-folder through the shell, or handed to the page's own download outside it.
import QRCode from 'qrcode';
import { folderOf } from '@/chat/media/saveAttachment';
import { isDesktopShell, openExternal, saveGeneratedFileToDownloads } from '@/shell';

export type QrFormat = 'png' | 'svg';

export interface QrFile {
  text: string;
  size: number;
  format: QrFormat;
  margin?: number;
}

export const qrDataUrl = ({ text, size, margin = 2 }: Omit<QrFile, 'format'>): Promise<string> =>
  QRCode.toDataURL(text, { width: size, margin, errorCorrectionLevel: 'M' });

async function qrBase64(file: QrFile): Promise<{ base64: string; mime: string }> {
  if (file.format === 'svg') {
    const svg = await QRCode.toString(file.text, {
      type: 'svg',
      width: file.size,
      margin: file.margin ?? 2,
    });
    const bytes = new TextEncoder().encode(svg);
    let binary = '';
    bytes.forEach((byte) => (binary += String.fromCharCode(byte)));
    return { base64: btoa(binary), mime: 'image/svg+xml' };
  }
  const url = await qrDataUrl(file);
  return { base64: url.slice(url.indexOf(',') + 1), mime: 'image/png' };
}

/** The saved path inside the shell; null when the page downloaded the file itself. */
export async function downloadQr(
  file: QrFile,
  fileName: string,
  subDirectory: string,
): Promise<string | null> {
  const { base64, mime } = await qrBase64(file);
  if (isDesktopShell()) {
    return saveGeneratedFileToDownloads({ contentBase64: base64, fileName, subDirectory });
  }
  const link = document.createElement('a');
  link.href = `data:${mime};base64,${base64}`;
  link.download = fileName;
  link.click();
  return null;
}

export const openSavedFolder = (path: string): Promise<void> =>
  openExternal(folderOf(path), 'downloadLocation');
