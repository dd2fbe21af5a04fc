// Turning a message's URLs and file id into a displayable URL: the media cache for stored kinds,
// a download by file id on a miss (one at a time per entry), the direct URL when that fails. A
// direct URL is used only when the page may fetch from it (the platform's hosts, the page's own
// data): a message's address elsewhere is never loaded by the page.
import { downloadFile } from '@/api';
import { createLogger } from '@/lib/logger';
import { fetchableMediaUrl } from '../messages/safeLinks';
import {
  getCachedMediaBlob,
  getCachedMediaUrl,
  mediaKey,
  putCachedMedia,
  type CacheVariant,
} from './mediaCache';
import type { PreviewType } from './previewType';

const log = createLogger('MediaUrl');

export type MediaKind = PreviewType | 'file';

export interface MediaSource {
  primaryUrl?: string;
  fallbackUrl?: string;
  fileId?: string;
  mediaType: MediaKind;
  /** Defaults to true for images. */
  preferThumbnail?: boolean;
}

export interface ResolvedMedia {
  url?: string;
  hasError: boolean;
}

export type FileDownloader = (fileId: string, thumbnail: boolean) => Promise<Blob>;

const CACHED_KINDS: ReadonlySet<MediaKind> = new Set([
  'image',
  'pdf',
  'document',
  'spreadsheet',
  'text',
]);
const PAGE_LOCAL = /^(blob|data|file|capacitor):/i;
const PDF_TYPE = 'application/pdf';

export const isPageLocalUrl = (url: string | undefined) => !!url && PAGE_LOCAL.test(url.trim());

const nonBlank = (value: string | undefined) => (value?.trim() ? value.trim() : undefined);

export const prefersThumbnail = (source: MediaSource) =>
  source.preferThumbnail ?? source.mediaType === 'image';

export function variantOf(source: MediaSource): CacheVariant {
  const thumbnailKind = source.mediaType === 'image' || source.mediaType === 'video';
  return thumbnailKind && prefersThumbnail(source) ? 'thumbnail' : 'full';
}

/** Whether the source goes through the media cache. */
export function usesCache(source: MediaSource): boolean {
  if (!nonBlank(source.fileId)) return false;
  if (isPageLocalUrl(source.primaryUrl) || isPageLocalUrl(source.fallbackUrl)) return false;
  if (source.mediaType === 'video') return prefersThumbnail(source);
  return CACHED_KINDS.has(source.mediaType);
}

/**
 * The URL shown without the cache: the primary URL (images: else the fallback), when the page
 * may fetch from it.
 */
export function directUrlOf(source: MediaSource): string | undefined {
  const primary = fetchableMediaUrl(source.primaryUrl);
  if (primary || source.mediaType !== 'image') return primary;
  return fetchableMediaUrl(source.fallbackUrl);
}

/** A PDF's bytes always as a PDF: the preview loads them into a frame, never as another kind. */
function repairedPdf(blob: Blob): Blob {
  return blob.type === PDF_TYPE ? blob : new Blob([blob], { type: PDF_TYPE });
}

const inFlight = new Map<string, Promise<string>>();

/** Downloads a file's variant by id and stores it; one download per entry at a time. */
export function downloadIntoCache(
  source: MediaSource,
  download: FileDownloader = downloadFile,
): Promise<string> {
  const fileId = source.fileId!.trim();
  const variant = variantOf(source);
  const key = mediaKey(fileId, variant);
  const running = inFlight.get(key);
  if (running) return running;
  const run = (async () => {
    const downloaded = await download(fileId, prefersThumbnail(source));
    const blob = source.mediaType === 'pdf' ? repairedPdf(downloaded) : downloaded;
    return putCachedMedia(fileId, blob, variant);
  })().finally(() => inFlight.delete(key));
  inFlight.set(key, run);
  return run;
}

async function cachedUrl(source: MediaSource): Promise<string | undefined> {
  const fileId = source.fileId!.trim();
  const variant = variantOf(source);
  if (source.mediaType === 'pdf') {
    const blob = await getCachedMediaBlob(fileId, variant);
    if (blob && blob.type !== PDF_TYPE)
      return putCachedMedia(fileId, new Blob([blob], { type: PDF_TYPE }), variant);
  }
  return getCachedMediaUrl(fileId, variant);
}

/** The URL to show for a source; failures fall back to the direct URL. */
export async function resolveMediaUrl(
  source: MediaSource,
  download: FileDownloader = downloadFile,
): Promise<ResolvedMedia> {
  const direct = directUrlOf(source);
  if (!usesCache(source)) return { url: direct, hasError: false };
  try {
    const url = (await cachedUrl(source)) ?? (await downloadIntoCache(source, download));
    return { url, hasError: false };
  } catch (error) {
    log.info('media download failed, using the direct URL', {
      fileId: source.fileId,
      error: String(error),
    });
    const fallback = direct ?? fetchableMediaUrl(source.fallbackUrl);
    return { url: fallback, hasError: source.mediaType !== 'image' };
  }
}

function dataUrlOf(blob: Blob): Promise<string> {
  return new Promise((resolve, reject) => {
    const reader = new FileReader();
    reader.onload = () => resolve(String(reader.result));
    reader.onerror = () => reject(reader.error ?? new Error('the PDF could not be read'));
    reader.readAsDataURL(blob);
  });
}

/**
 * The address a PDF's preview frame loads: its cached bytes as a data URL typed as a PDF (WebKit
 * loads no object URL of the application's own scheme into a frame), else the direct address.
 */
export async function resolvePdfFrameUrl(
  source: MediaSource,
  download: FileDownloader = downloadFile,
): Promise<ResolvedMedia> {
  const resolved = await resolveMediaUrl(source, download);
  if (!usesCache(source) || resolved.hasError) return resolved;
  const blob = await getCachedMediaBlob(source.fileId!.trim(), variantOf(source));
  if (!blob) return resolved;
  return { url: await dataUrlOf(repairedPdf(blob)), hasError: false };
}
