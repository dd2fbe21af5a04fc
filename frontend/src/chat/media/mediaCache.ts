// The persistent media blob store ("lumo-media-cache") and the object URLs made from it. An
// unavailable database reads as empty and skips writes.
import { createLogger } from '@/lib/logger';
import { ObjectUrlCache } from './objectUrlCache';

const log = createLogger('MediaCache');

export const MEDIA_DB_NAME = 'lumo-media-cache';
const MEDIA_DB_VERSION = 1;
const STORE = 'file_blobs';

export type CacheVariant = 'full' | 'thumbnail';

interface StoredBlob {
  fileId: string;
  blob: Blob;
  updatedAt: number;
}

export const mediaKey = (fileId: string, variant: CacheVariant = 'full') => `${fileId}::${variant}`;

export const stickerMediaId = (packageId: string, stickerId: string) =>
  `sticker:${packageId}:${stickerId}`;

const urls = new ObjectUrlCache();

const isBlob = (value: unknown): value is Blob =>
  !!value &&
  typeof (value as Blob).size === 'number' &&
  typeof (value as Blob).slice === 'function';

function openDatabase(): Promise<IDBDatabase | null> {
  const factory = globalThis.indexedDB;
  if (!factory) return Promise.resolve(null);
  return new Promise((resolve) => {
    let request: IDBOpenDBRequest;
    try {
      request = factory.open(MEDIA_DB_NAME, MEDIA_DB_VERSION);
    } catch {
      resolve(null);
      return;
    }
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(STORE))
        request.result.createObjectStore(STORE, { keyPath: 'fileId' });
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => resolve(null);
    request.onblocked = () => resolve(null);
  });
}

async function withStore<T>(
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest,
  fallback: T,
): Promise<T> {
  const db = await openDatabase();
  if (!db) return fallback;
  try {
    return await new Promise<T>((resolve) => {
      const transaction = db.transaction(STORE, mode);
      const request = run(transaction.objectStore(STORE));
      let value: T = fallback;
      request.onsuccess = () => {
        value = (request.result as T | undefined) ?? fallback;
      };
      transaction.oncomplete = () => resolve(value);
      transaction.onerror = () => resolve(fallback);
      transaction.onabort = () => resolve(fallback);
    });
  } catch (error) {
    log.warn('media cache unavailable', String(error));
    return fallback;
  } finally {
    db.close();
  }
}

async function readEntry(key: string): Promise<StoredBlob | undefined> {
  const entry = await withStore<StoredBlob | undefined>(
    'readonly',
    (store) => store.get(key),
    undefined,
  );
  return entry && isBlob(entry.blob) ? entry : undefined;
}

function holdUrl(key: string, blob: Blob): string {
  const url = URL.createObjectURL(blob);
  urls.put(key, url, blob.size);
  return url;
}

/** The stored blob of a file's variant, or undefined. */
export async function getCachedMediaBlob(
  fileId: string,
  variant: CacheVariant = 'full',
): Promise<Blob | undefined> {
  return (await readEntry(mediaKey(fileId, variant)))?.blob;
}

/** An object URL of a file's variant: the page's own first, else one made from the stored blob. */
export async function getCachedMediaUrl(
  fileId: string,
  variant: CacheVariant = 'full',
): Promise<string | undefined> {
  const key = mediaKey(fileId, variant);
  const held = urls.get(key);
  if (held) return held;
  const entry = await readEntry(key);
  return entry ? holdUrl(key, entry.blob) : undefined;
}

/** A new object URL from the stored blob (the old one is released), or undefined. */
export async function refreshCachedMediaUrl(
  fileId: string,
  variant: CacheVariant = 'full',
): Promise<string | undefined> {
  const key = mediaKey(fileId, variant);
  const entry = await readEntry(key);
  if (!entry) return undefined;
  urls.drop(key);
  return holdUrl(key, entry.blob);
}

/** Stores a blob and answers its object URL; a blank id or an empty blob is refused. */
export async function putCachedMedia(
  fileId: string,
  blob: Blob,
  variant: CacheVariant = 'full',
  now = Date.now,
): Promise<string> {
  if (!fileId.trim()) throw new Error('fileId 不可為空');
  if (!isBlob(blob) || blob.size === 0) throw new Error('blob 不可為空');
  const key = mediaKey(fileId, variant);
  const entry: StoredBlob = { fileId: key, blob, updatedAt: now() };
  await withStore<unknown>('readwrite', (store) => store.put(entry), undefined);
  return holdUrl(key, blob);
}

/** Releases every object URL the page holds (the stored blobs stay). */
export function releaseCachedMediaUrls(): void {
  urls.clear();
}
