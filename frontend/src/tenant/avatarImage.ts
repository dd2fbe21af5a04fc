// The picture of an avatar or icon file, read once per file id through the avatar service
// (size "m").
import { callOperationEnvelope } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { createLogger } from '@/lib/logger';

const log = createLogger('AvatarImage');
const images = new Map<string, Promise<string | null>>();

/** A data URL of an image answer; anything that is not image data gives null. */
export function imageDataUrlOf(data: unknown): string | null {
  if (typeof data !== 'string') return null;
  const value = data.trim();
  if (/^data:image\/[a-z0-9.+-]+;base64,[a-z0-9+/=\s]+$/i.test(value)) return value;
  if (/^[a-z0-9+/=\s]+$/i.test(value) && value.length > 0) return `data:image/png;base64,${value}`;
  return null;
}

async function load(fileId: string): Promise<string | null> {
  try {
    const envelope = await callOperationEnvelope<unknown>(
      operationCatalogue.tenant.getAvatarBase64,
      { request: { avatarId: fileId, size: 'm' } },
      { fallbackText: 'GetAvatarBase64 失敗' },
    );
    return envelope.success === true ? imageDataUrlOf(envelope.data) : null;
  } catch (error) {
    log.warn('avatar load failed', fileId, error);
    return null;
  }
}

export function avatarImageOf(fileId: string): Promise<string | null> {
  let image = images.get(fileId);
  if (!image) {
    image = load(fileId);
    images.set(fileId, image);
    // a failure may be retried by a later screen
    void image.then((url) => url === null && images.delete(fileId));
  }
  return image;
}
