// The schemes a message may link to and the only way a click leaves the page.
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
