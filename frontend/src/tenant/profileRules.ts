// Input rules of the account profile.
export const EMAIL_MAX = 254;
const EMAIL = /^[^\s@]+@[^\s@]+\.[^\s@]+$/;

export function isValidEmail(value: string): boolean {
  const trimmed = value.trim();
  return trimmed.length <= EMAIL_MAX && EMAIL.test(trimmed);
}

/** Digits only, at most six. */
export const otpDigits = (value: string) => value.replace(/\D/g, '').slice(0, 6);

export interface CropRect {
  x: number;
  y: number;
  size: number;
}

/** The cropped square of an image as a PNG file. */
export async function cropImage(source: Blob, crop: CropRect, name: string): Promise<File> {
  const bitmap = await createImageBitmap(source);
  const canvas = document.createElement('canvas');
  canvas.width = crop.size;
  canvas.height = crop.size;
  const context = canvas.getContext('2d');
  if (!context) throw new Error('canvas unavailable');
  context.drawImage(bitmap, crop.x, crop.y, crop.size, crop.size, 0, 0, crop.size, crop.size);
  const blob = await new Promise<Blob | null>((resolve) => canvas.toBlob(resolve, 'image/png'));
  if (!blob) throw new Error('crop failed');
  return new File([blob], name.replace(/\.[^.]*$/, '') + '.png', { type: 'image/png' });
}
