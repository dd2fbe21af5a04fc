// The schemes a message may link to and the only way a click leaves the page.
import { platformOrigins } from '@/api/environment';
import { createLogger } from '@/lib/logger';
import { openExternal } from '@/shell';

const log = createLogger('MessageLinks');

const LINK_SCHEMES: ReadonlySet<string> = new Set(['http:', 'https:', 'mailto:']);
const IMAGE_SCHEMES: ReadonlySet<string> = new Set(['http:', 'https:']);

function parsedWith(value: string | null | undefined, schemes: ReadonlySet<string>) {
  if (!value) return null;
  try {
    const url = new URL(value.trim());
    return schemes.has(url.protocol) ? url.href : null;
  } catch {
    return null;
  }
}

/** The URL when it is an absolute http, https or mailto address, else null. */
export const safeLinkUrl = (value: string | null | undefined) => parsedWith(value, LINK_SCHEMES);

/** The URL when it is an absolute http or https address, else null. */
export const safeImageUrl = (value: string | null | undefined) => parsedWith(value, IMAGE_SCHEMES);

/**
 * Whether the page may fetch media from this address by itself: the page's own data and blob
 * URLs and the platform's hosts. An image, poster or video anywhere else would tell that host
 * who reads the message and when; such media is shown as a link instead. An address carrying
 * user information is never fetched: it is not a plain address of the platform.
 */
export function isFetchableMediaUrl(
  value: string | null | undefined,
  origins: ReadonlySet<string> = platformOrigins(),
): boolean {
  if (!value) return false;
  try {
    const url = new URL(value.trim());
    if (url.protocol === 'data:' || url.protocol === 'blob:') return true;
    if (url.username || url.password) return false;
    return IMAGE_SCHEMES.has(url.protocol) && origins.has(url.origin);
  } catch {
    return false;
  }
}

/** The address when the page may fetch media from it, else undefined. */
export function fetchableMediaUrl(
  value: string | null | undefined,
  origins?: ReadonlySet<string>,
): string | undefined {
  return value && isFetchableMediaUrl(value, origins) ? value.trim() : undefined;
}

/** An http or https media address the page does not fetch, to be shown as a link; else null. */
export function outsideMediaLink(
  value: string | null | undefined,
  origins?: ReadonlySet<string>,
): string | null {
  const url = safeImageUrl(value);
  return url && !isFetchableMediaUrl(url, origins) ? url : null;
}

/** Opens a link with the system's opener; anything but http, https and mailto is refused. */
export function openMessageLink(value: string | null | undefined): boolean {
  const url = safeLinkUrl(value);
  if (!url) {
    log.warn('refused to open a message link with an unsupported scheme');
    return false;
  }
  openExternal(url).catch((error: unknown) => log.warn('open message link failed', error));
  return true;
}
