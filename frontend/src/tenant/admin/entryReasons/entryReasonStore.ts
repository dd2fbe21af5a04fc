// The entry reasons of a tenant's boss service number: loaded as one list of up to 100, kept per
// tenant for the page, and updated in place by saves, switches and deletes.
import { tenantAdminApi } from '../tenantNamespace';
import {
  entryReasonOf,
  entrySaveRequestOf,
  type EntryForm,
  type EntryReason,
} from './entryReasonModel';
import { registerSessionPart } from '@/session/accountSession';

export const ENTRY_TEXTS = {
  loadFailed: '載入進線原因失敗',
  saveFailed: '保存進線原因失敗',
  enableFailed: '啟用進線來源失敗',
  disableFailed: '停用進線來源失敗',
  deleteFailed: '刪除進線來源失敗',
} as const;

export interface EntryReasonList {
  reasons: EntryReason[];
  webchatUrl: string;
}

const cache = new Map<string, EntryReasonList>();

export const cachedEntryReasons = (tenantId: string) => cache.get(tenantId);

function forgetEntryReasons(): void {
  cache.clear();
}

registerSessionPart({ name: 'entry reasons', ends: ['sign-out'], drop: forgetEntryReasons });

export const resetEntryReasonsForTests = forgetEntryReasons;

const messageOr = (error: unknown, fallback: string) =>
  error instanceof Error && error.message ? error.message : fallback;

const itemsOf = (raw: readonly Record<string, unknown>[]) =>
  raw.map(entryReasonOf).filter((reason): reason is EntryReason => reason !== null);

export async function loadEntryReasons(
  tenantId: string,
  serviceNumberId: string,
): Promise<EntryReasonList> {
  try {
    const page = await tenantAdminApi().listInboundReasons({
      key: '',
      pageIndex: 0,
      pageSize: 100,
      serviceNumberId,
    });
    const list = { reasons: itemsOf(page.items), webchatUrl: page.webchatUrl };
    cache.set(tenantId, list);
    return list;
  } catch (error) {
    throw new Error(messageOr(error, ENTRY_TEXTS.loadFailed));
  }
}

function update(tenantId: string, change: (reasons: EntryReason[]) => EntryReason[]) {
  const list = cache.get(tenantId) ?? { reasons: [], webchatUrl: '' };
  const next = { ...list, reasons: change(list.reasons) };
  cache.set(tenantId, next);
  return next;
}

/** Saves the form; the saved reason replaces its old entry or joins the list first. */
export async function saveEntryReason(
  tenantId: string,
  form: EntryForm,
): Promise<{ saved: EntryReason; list: EntryReasonList }> {
  let saved: EntryReason | null;
  try {
    saved = entryReasonOf(await tenantAdminApi().saveInboundReason(entrySaveRequestOf(form)));
  } catch (error) {
    throw new Error(messageOr(error, ENTRY_TEXTS.saveFailed));
  }
  if (!saved) throw new Error(ENTRY_TEXTS.saveFailed);
  const reason = saved;
  const list = update(tenantId, (reasons) =>
    reasons.some((r) => r.id === reason.id)
      ? reasons.map((r) => (r.id === reason.id ? reason : r))
      : [reason, ...reasons],
  );
  return { saved: reason, list };
}

export async function switchEntryReason(
  tenantId: string,
  id: string,
  enable: boolean,
): Promise<EntryReasonList> {
  const api = tenantAdminApi();
  const fallback = enable ? ENTRY_TEXTS.enableFailed : ENTRY_TEXTS.disableFailed;
  let done: boolean;
  try {
    done = await (enable ? api.enableInboundReason(id) : api.disableInboundReason(id));
  } catch (error) {
    throw new Error(messageOr(error, fallback));
  }
  if (!done) throw new Error(fallback);
  return update(tenantId, (reasons) =>
    reasons.map((r) => (r.id === id ? { ...r, status: enable ? 'active' : 'inactive' } : r)),
  );
}

export async function deleteEntryReason(tenantId: string, id: string): Promise<EntryReasonList> {
  let done: boolean;
  try {
    done = await tenantAdminApi().deleteInboundReason(id);
  } catch (error) {
    throw new Error(messageOr(error, ENTRY_TEXTS.deleteFailed));
  }
  if (!done) throw new Error(ENTRY_TEXTS.deleteFailed);
  return update(tenantId, (reasons) => reasons.filter((r) => r.id !== id));
}
