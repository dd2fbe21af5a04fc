// Receives the links the application is opened with (inside the shell): the ones of the first
// start and those a second launch brings, kept as the pending link until a handler clears it.
import { createLogger } from '@/lib/logger';
import { getCurrentDeepLinks, isDesktopShell, SHELL_EVENTS, subscribeShellEvent } from '@/shell';
import { parseDeepLink, type DeepLink } from './parseDeepLink';

const log = createLogger('[DesktopDeepLink]');

type Handler = (link: DeepLink) => void;

let pending: DeepLink | null = null;
const handlers = new Set<Handler>();
let started: Promise<void> | null = null;

/** Parses a batch of URLs; each link becomes the pending one and reaches every subscriber. */
export function handleDeepLinkUrls(urls: unknown): void {
  const list = Array.isArray(urls) ? urls : [urls];
  for (const url of list) {
    const link = typeof url === 'string' ? parseDeepLink(url) : null;
    if (!link) {
      log.info('ignored unsupported deep link');
      continue;
    }
    pending = link;
    for (const handler of [...handlers]) handler(link);
  }
}

export function initDeepLinkListener(): Promise<void> {
  if (started) return started;
  if (!isDesktopShell()) {
    started = Promise.resolve();
    return started;
  }
  started = (async () => {
    try {
      subscribeShellEvent<unknown>(SHELL_EVENTS.deepLinkNewUrl, handleDeepLinkUrls);
      handleDeepLinkUrls(await getCurrentDeepLinks());
    } catch (error) {
      log.warn('failed to initialize native deep link listener', error);
    }
  })();
  return started;
}

/** Subscribes; the pending link, when there is one, is handed over at once. */
export function subscribeDeepLinks(handler: Handler): () => void {
  handlers.add(handler);
  if (pending) handler(pending);
  return () => handlers.delete(handler);
}

export function clearPendingDeepLink(link: DeepLink): void {
  if (pending === link) pending = null;
}

export function pendingDeepLink(): DeepLink | null {
  return pending;
}

export function resetDeepLinksForTests(): void {
  pending = null;
  handlers.clear();
  started = null;
}
