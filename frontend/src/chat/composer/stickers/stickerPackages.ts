// Sticker packages: the session's list ("StickerPackageList", loaded once and shared), each
// package's details ("StickerPackageItem", cached and shared), the packages the user downloaded,
// and the prefetch of every package's details after sign-in.
import { callOperationEnvelope } from '@/api/operationCall';
import { throwEnvelopeError } from '@/api/sessionLoss';
import type { DirectOperationName } from '@/graphql/directOperations';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { sessionGuard } from '@/session/accountSession';
import { isRecord, nonBlank } from '../../messageContent';
import { directEntry } from '../../remoteChat';

const log = createLogger('StickerPackages');

export const DOWNLOADED_PACKAGES_KEY = 'chat.sticker.downloaded.packages';
export const PREFETCH_CONCURRENCY = 4;

export interface StickerPackageSummary {
  id: string;
  name?: string;
  iconId?: string;
}

export interface StickerRecord {
  id: string;
  fileId: string;
  packageId: string;
}

export interface StickerPackageDetails {
  id: string;
  name?: string;
  stickers: StickerRecord[];
}

async function call(
  name: DirectOperationName,
  request: Record<string, unknown>,
  failureText: string,
): Promise<unknown> {
  const envelope = await callOperationEnvelope<unknown>(
    directEntry(name),
    { request },
    { fallbackText: failureText },
  );
  if (envelope.success === false) return throwEnvelopeError(envelope, failureText);
  return envelope.data;
}

let packages: StickerPackageSummary[] = [];
let listFlight: Promise<StickerPackageSummary[]> | null = null;
const details = new Map<string, StickerPackageDetails>();
const detailFlights = new Map<string, Promise<StickerPackageDetails>>();

async function fetchList(): Promise<StickerPackageSummary[]> {
  const data = await call('StickerPackageList', {}, translate('chat:composer.stickers.listFailed'));
  const items = isRecord(data) && Array.isArray(data.items) ? data.items : [];
  return items.flatMap((item): StickerPackageSummary[] => {
    if (!isRecord(item)) return [];
    const id = nonBlank(item.id);
    if (!id) return [];
    return [{ id, name: nonBlank(item.name), iconId: nonBlank(item.iconId) }];
  });
}

/** The session's package list; asked from the server while it is empty. */
export function loadStickerPackageList(): Promise<StickerPackageSummary[]> {
  if (packages.length > 0) return Promise.resolve(packages);
  if (listFlight) return listFlight;
  // the list of an account that has signed out is not kept for the next one
  const stillCurrent = sessionGuard(['sign-out']);
  const flight = fetchList()
    .then((list) => {
      if (stillCurrent()) packages = list;
      return list;
    })
    .finally(() => {
      if (listFlight === flight) listFlight = null;
    });
  listFlight = flight;
  return flight;
}

async function fetchDetails(id: string): Promise<StickerPackageDetails> {
  const failure = translate('chat:composer.stickers.detailFailed');
  const data = await call('StickerPackageItem', { id }, failure);
  const packageId = isRecord(data) ? nonBlank(data.id) : undefined;
  if (!isRecord(data) || !packageId) throw new Error(failure);
  const stickers = (Array.isArray(data.stickers) ? data.stickers : []).flatMap(
    (sticker): StickerRecord[] => {
      if (!isRecord(sticker)) return [];
      const stickerId = nonBlank(sticker.id);
      const fileId = nonBlank(sticker.fileId);
      if (!stickerId || !fileId) return [];
      return [{ id: stickerId, fileId, packageId: nonBlank(sticker.packageId) ?? packageId }];
    },
  );
  return { id: packageId, name: nonBlank(data.name), stickers };
}

/** The details already loaded for a package, if any. */
export const cachedStickerPackageDetails = (packageId: string) => details.get(packageId.trim());

/** One package's details, cached; concurrent callers share one request. */
export function loadStickerPackageDetails(packageId: string): Promise<StickerPackageDetails> {
  const id = packageId.trim();
  if (!id) return Promise.reject(new Error(translate('chat:composer.stickers.invalidPackage')));
  const known = details.get(id);
  if (known) return Promise.resolve(known);
  const running = detailFlights.get(id);
  if (running) return running;
  const stillCurrent = sessionGuard(['sign-out']);
  const run = fetchDetails(id)
    .then((loaded) => {
      if (stillCurrent()) details.set(id, loaded);
      return loaded;
    })
    .finally(() => {
      if (detailFlights.get(id) === run) detailFlights.delete(id);
    });
  detailFlights.set(id, run);
  return run;
}

/** After sign-in: the list, then every package's details, four at a time; failures ignored. */
export async function prefetchStickerPackages(): Promise<void> {
  let list: StickerPackageSummary[];
  try {
    list = await loadStickerPackageList();
  } catch (error) {
    log.warn('sticker package list not loaded', { error: String(error) });
    return;
  }
  const queue = [...list];
  const worker = async () => {
    for (let next = queue.shift(); next; next = queue.shift()) {
      await loadStickerPackageDetails(next.id).catch((error: unknown) =>
        log.warn('sticker package details not loaded', { id: next.id, error: String(error) }),
      );
    }
  };
  await Promise.all(Array.from({ length: PREFETCH_CONCURRENCY }, worker));
}

export function downloadedPackageIds(): Set<string> {
  try {
    const stored: unknown = JSON.parse(localStorage.getItem(DOWNLOADED_PACKAGES_KEY) ?? '[]');
    return new Set(Array.isArray(stored) ? stored.filter((id) => typeof id === 'string') : []);
  } catch {
    return new Set();
  }
}

export function recordPackageDownloaded(packageId: string): void {
  const ids = downloadedPackageIds();
  ids.add(packageId);
  localStorage.setItem(DOWNLOADED_PACKAGES_KEY, JSON.stringify([...ids]));
}

export function resetStickerPackages(): void {
  packages = [];
  listFlight = null;
  details.clear();
  detailFlights.clear();
}
