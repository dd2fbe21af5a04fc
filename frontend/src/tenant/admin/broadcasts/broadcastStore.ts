// The broadcast tab's data and writes: the list, labels and VIP audience of a tenant's service
// number (kept per tenant and service number for the page), the attachment uploads of a form,
// and creating, updating and deleting broadcasts.
import { dataClient } from '@/api/dataClient';
import type { VipAudience } from '@/crm/crmTypes';
import { createLogger } from '@/lib/logger';
import type { QuotaOverview } from '../quotaOverview';
import { tenantAdminApi } from '../tenantNamespace';
import { audienceLabelsOf } from './broadcastAudience';
import {
  broadcastRequestOf,
  type AudienceLabel,
  type BroadcastForm,
  type FormFile,
  type FormMessage,
} from './broadcastForm';
import { broadcastOf, type BroadcastRecord } from './broadcastRecord';
import { registerSessionPart } from '@/session/accountSession';

const log = createLogger('Broadcasts');

export const BROADCAST_TEXTS = {
  loadFailed: '載入群發資料失敗',
  saveFailed: '保存群發失敗',
  deleteFailed: '刪除群發失敗',
  detailFailed: '載入群發詳情失敗',
} as const;

export interface BroadcastData {
  broadcasts: BroadcastRecord[];
  labels: AudienceLabel[];
  vip: VipAudience | null;
  quota: QuotaOverview | null;
}

const cache = new Map<string, BroadcastData>();

export const broadcastCacheKey = (tenantId: string, serviceNumberId: string) =>
  `${tenantId || '__default__'}:${serviceNumberId || '__default__'}`;

export const cachedBroadcasts = (key: string) => cache.get(key);

function forgetBroadcasts(): void {
  cache.clear();
}

registerSessionPart({ name: 'broadcasts', ends: ['sign-out'], drop: forgetBroadcasts });

export const resetBroadcastsForTests = forgetBroadcasts;

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const recordsOf = (items: readonly unknown[]) =>
  items.map(broadcastOf).filter((record): record is BroadcastRecord => record !== null);

const crm = () => dataClient.crm;

export async function loadBroadcastTab(
  tenantId: string,
  serviceNumberId: string,
): Promise<BroadcastData> {
  const api = tenantAdminApi();
  const key = broadcastCacheKey(tenantId, serviceNumberId);
  try {
    const [page, snapshot, vip, quota] = await Promise.all([
      api.listBroadcasts(serviceNumberId),
      crm().listTagCloudSnapshot({ tenantId, serviceNumberId }),
      crm().getVipAudienceSnapshot(),
      api.getTenantQuotaUsageOverview().catch((error: unknown) => {
        log.warn('quota overview failed to load', error);
        return null;
      }),
    ]);
    const data = {
      broadcasts: recordsOf(page.items),
      labels: audienceLabelsOf(snapshot, vip),
      vip,
      quota,
    };
    cache.set(key, data);
    return data;
  } catch (error) {
    throw new Error(messageOr(error, BROADCAST_TEXTS.loadFailed));
  }
}

export async function reloadBroadcastList(serviceNumberId: string): Promise<BroadcastRecord[]> {
  return recordsOf((await tenantAdminApi().listBroadcasts(serviceNumberId)).items);
}

interface ImageFacts {
  width: number | null;
  height: number | null;
}

async function imageFacts(file: File): Promise<ImageFacts> {
  if (typeof createImageBitmap === 'function') {
    try {
      const bitmap = await createImageBitmap(file);
      const facts = { width: bitmap.width, height: bitmap.height };
      bitmap.close();
      return facts;
    } catch {
      // falls back to an image element
    }
  }
  if (typeof URL.createObjectURL !== 'function') return { width: null, height: null };
  const url = URL.createObjectURL(file);
  try {
    return await new Promise<ImageFacts>((resolve) => {
      const image = new Image();
      const timer = setTimeout(() => resolve({ width: null, height: null }), 3000);
      image.onload = () => {
        clearTimeout(timer);
        resolve({ width: image.naturalWidth, height: image.naturalHeight });
      };
      image.onerror = () => {
        clearTimeout(timer);
        resolve({ width: null, height: null });
      };
      image.src = url;
    });
  } finally {
    URL.revokeObjectURL(url);
  }
}

/** A picked image's width and height; null when they cannot be read. */
export const measureImage = imageFacts;

async function logImagePreprocess(file: File): Promise<void> {
  const { width, height } = await imageFacts(file);
  const facts = {
    name: file.name,
    size: file.size,
    type: file.type,
    width,
    height,
    pixels: width !== null && height !== null ? width * height : null,
  };
  // broadcast images are sent as picked: the file uploaded is the picked file
  log.info('[image-upload-preprocess] prepared image upload', { picked: facts, upload: facts });
}

async function uploaded(file: File, messageType: 'Image' | 'File'): Promise<FormFile> {
  if (messageType === 'Image') await logImagePreprocess(file);
  const result = await tenantAdminApi().uploadBroadcastAttachment(file, messageType);
  return {
    fileId: result.fileId ?? '',
    url: result.fileUrl,
    previewUrl: result.fileUrl,
    name: result.fileName ?? file.name,
    size: result.fileSize ?? file.size,
    mimeType: result.mimeType ?? file.type,
    picked: null,
  };
}

const needsUpload = (file: FormFile | null): file is FormFile & { picked: File } =>
  !!file?.picked && !file.fileId;

/**
 * Uploads every picked file of the form in parallel; each finished upload replaces its picked
 * file at once, so a failure leaves the others' results in the form.
 */
export async function uploadPendingFiles(
  messages: readonly FormMessage[],
  onUploading: (messageId: string, uploading: boolean) => void,
  onUploaded: (messageId: string, slot: 'file' | 'image', file: FormFile) => void,
): Promise<void> {
  const jobs = messages.flatMap((message) => {
    const slot = message.type === 'template' ? 'image' : 'file';
    const file = message[slot];
    if (message.type === 'text' || !needsUpload(file)) return [];
    const kind = message.type === 'file' ? 'File' : 'Image';
    onUploading(message.id, true);
    return [
      uploaded(file.picked, kind)
        .then((result) => onUploaded(message.id, slot, result))
        .finally(() => onUploading(message.id, false)),
    ];
  });
  const results = await Promise.allSettled(jobs);
  const failed = results.find(
    (result): result is PromiseRejectedResult => result.status === 'rejected',
  );
  if (failed)
    throw failed.reason instanceof Error ? failed.reason : new Error(String(failed.reason));
}

/** Creates or updates; answers the saved record (the new one for a create). */
export async function saveBroadcast(
  form: BroadcastForm,
  serviceNumberId: string,
): Promise<BroadcastRecord> {
  const request = broadcastRequestOf(form, serviceNumberId);
  try {
    if (form.id) {
      await tenantAdminApi().updateBroadcast({ ...request, id: form.id });
      const record = broadcastOf({ ...request, id: form.id, status: '' });
      if (!record) throw new Error(BROADCAST_TEXTS.saveFailed);
      return record;
    }
    const record = broadcastOf(await tenantAdminApi().createBroadcast(request));
    if (!record) throw new Error(BROADCAST_TEXTS.saveFailed);
    return record;
  } catch (error) {
    throw new Error(messageOr(error, BROADCAST_TEXTS.saveFailed));
  }
}

export async function broadcastDetail(id: string): Promise<BroadcastRecord> {
  let record: BroadcastRecord | null;
  try {
    record = broadcastOf(await tenantAdminApi().getBroadcast(id));
  } catch (error) {
    log.warn('broadcast detail failed', error);
    throw new Error(BROADCAST_TEXTS.detailFailed);
  }
  if (!record) throw new Error(BROADCAST_TEXTS.detailFailed);
  return record;
}

export async function removeBroadcast(id: string): Promise<void> {
  const done = await tenantAdminApi()
    .deleteBroadcast(id)
    .catch(() => false);
  if (!done) throw new Error(BROADCAST_TEXTS.deleteFailed);
}

export function updateBroadcastCache(key: string, change: Partial<BroadcastData>): void {
  const current = cache.get(key) ?? { broadcasts: [], labels: [], vip: null, quota: null };
  cache.set(key, { ...current, ...change });
}
