// An image made ready for upload: GIFs go as they are (named and typed as GIF); others larger
// than 10000 pixels on an edge or 40 megapixels are drawn smaller and sent as JPEG.
import { createLogger } from '@/lib/logger';

const log = createLogger('ImageUpload');

export const MAX_IMAGE_EDGE = 10000;
export const MAX_IMAGE_PIXELS = 40000000;
const JPEG_QUALITY = 0.92;

/** The factor an image of this size is drawn at: 1 leaves it unchanged. */
export function imageScaleOf(width: number, height: number): number {
  const pixels = width * height;
  let scale = Math.min(1, MAX_IMAGE_EDGE / width, MAX_IMAGE_EDGE / height);
  if (pixels > MAX_IMAGE_PIXELS) scale = Math.min(scale, Math.sqrt(MAX_IMAGE_PIXELS / pixels));
  return scale;
}

export function scaledSize(width: number, height: number): { width: number; height: number } {
  const scale = imageScaleOf(width, height);
  if (scale >= 1) return { width, height };
  return {
    width: Math.max(1, Math.floor(width * scale)),
    height: Math.max(1, Math.floor(height * scale)),
  };
}

const baseOf = (name: string) => {
  const dot = name.lastIndexOf('.');
  const base = dot < 0 ? name : name.slice(0, dot);
  return base || 'image';
};

async function startsAsGif(file: Blob): Promise<boolean> {
  const head = new Uint8Array(await file.slice(0, 6).arrayBuffer());
  const text = String.fromCharCode(...head);
  return text === 'GIF87a' || text === 'GIF89a';
}

export async function isGifFile(file: File): Promise<boolean> {
  if (file.type.toLowerCase() === 'image/gif' || file.name.toLowerCase().endsWith('.gif'))
    return true;
  return startsAsGif(file);
}

export interface PreparedImage {
  file: File;
  width?: number;
  height?: number;
  resized: boolean;
}

/** How the page decodes and re-encodes images; tests and the shell's web view give their own. */
export interface ImageCodec {
  decode(file: Blob): Promise<{ width: number; height: number; close(): void } & CanvasImageSource>;
  encodeJpeg(
    image: CanvasImageSource,
    width: number,
    height: number,
    quality: number,
  ): Promise<Blob>;
}

export const browserImageCodec: ImageCodec = {
  // An ImageBitmap has its size and close() itself: an own close() calling bitmap.close() would
  // call itself.
  decode: (file) => createImageBitmap(file),
  encodeJpeg: (image, width, height, quality) =>
    new Promise((resolve, reject) => {
      const canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      const context = canvas.getContext('2d');
      if (!context) {
        reject(new Error('no 2d canvas'));
        return;
      }
      context.drawImage(image, 0, 0, width, height);
      canvas.toBlob(
        (blob) => (blob ? resolve(blob) : reject(new Error('JPEG encoding gave nothing'))),
        'image/jpeg',
        quality,
      );
      canvas.width = 0;
      canvas.height = 0;
    }),
};

export class ImageCompressError extends Error {}

/** The upload of an image; an encoding failure throws `ImageCompressError` with `failedText`. */
export async function prepareImageUpload(
  file: File,
  failedText: string,
  codec: ImageCodec = browserImageCodec,
): Promise<PreparedImage> {
  if (await isGifFile(file)) {
    const name = `${baseOf(file.name)}.gif`;
    const same = name === file.name && file.type === 'image/gif';
    const gif = same ? file : new File([file], name, { type: 'image/gif' });
    record(file, gif, undefined, false);
    return { file: gif, resized: false };
  }
  const image = await codec.decode(file);
  try {
    const { width, height } = image;
    const size = scaledSize(width, height);
    if (size.width === width && size.height === height) {
      record(file, file, { width, height }, false);
      return { file, width, height, resized: false };
    }
    let blob: Blob;
    try {
      blob = await codec.encodeJpeg(image, size.width, size.height, JPEG_QUALITY);
    } catch (error) {
      log.warn('image not re-encoded', String(error));
      throw new ImageCompressError(failedText);
    }
    const jpeg = new File([blob], `${baseOf(file.name)}.jpg`, { type: 'image/jpeg' });
    record(file, jpeg, size, true, { width, height });
    return { file: jpeg, width: size.width, height: size.height, resized: true };
  } finally {
    image.close();
  }
}

function record(
  source: File,
  upload: File,
  size: { width: number; height: number } | undefined,
  resized: boolean,
  sourceSize = size,
): void {
  const describe = (file: File, of?: { width: number; height: number }) => ({
    name: file.name,
    size: file.size,
    type: file.type,
    width: of?.width,
    height: of?.height,
    pixels: of ? of.width * of.height : undefined,
  });
  log.info('[image-upload-preprocess] prepared image upload', {
    source: describe(source, sourceSize),
    upload: describe(upload, size),
    resized,
  });
}
