// Downloaded attachments remembered per account and tenant in local storage, so a file saved
// earlier shows as downloaded at once. Unreadable storage reads as empty; failed writes are ignored.

export const DOWNLOAD_RECORDS_PREFIX = 'lumo:file-download-records';

export interface DownloadRecord {
  key: string;
  fileId?: string;
  fileName: string;
  savedPath?: string;
  completedAt: number;
}

export interface DownloadScope {
  accountId?: string;
  tenantId?: string;
}

export function recordsKey(scope: DownloadScope): string {
  const account = scope.accountId?.trim() || 'default-account';
  const tenant = scope.tenantId?.trim() || 'default-tenant';
  return `${DOWNLOAD_RECORDS_PREFIX}:${encodeURIComponent(account)}:${encodeURIComponent(tenant)}`;
}

function validRecord(value: unknown): value is DownloadRecord {
  if (!value || typeof value !== 'object') return false;
  const record = value as Record<string, unknown>;
  return typeof record.key === 'string' && typeof record.fileName === 'string';
}

// The last parse, reused while the stored text is unchanged (bubbles ask on every render).
let parsed: { raw: string; records: Record<string, DownloadRecord> } | null = null;

function parseRecords(raw: string): Record<string, DownloadRecord> {
  if (parsed?.raw === raw) return parsed.records;
  let records: Record<string, DownloadRecord> = {};
  try {
    const value: unknown = JSON.parse(raw);
    if (value && typeof value === 'object' && !Array.isArray(value))
      records = Object.fromEntries(
        Object.entries(value).filter(([, entry]) => validRecord(entry)),
      ) as Record<string, DownloadRecord>;
  } catch {
    records = {};
  }
  parsed = { raw, records };
  return records;
}

export function readDownloadRecords(scope: DownloadScope): Record<string, DownloadRecord> {
  let raw: string | null = null;
  try {
    raw = localStorage.getItem(recordsKey(scope));
  } catch {
    return {};
  }
  return raw ? { ...parseRecords(raw) } : {};
}

function writeRecords(scope: DownloadScope, records: Record<string, DownloadRecord>): void {
  try {
    localStorage.setItem(recordsKey(scope), JSON.stringify(records));
  } catch {
    // storage full or refused: the record is simply not kept
  }
}

export function writeDownloadRecord(scope: DownloadScope, record: DownloadRecord): void {
  writeRecords(scope, { ...readDownloadRecords(scope), [record.key]: record });
}

export function dropDownloadRecord(scope: DownloadScope, key: string): void {
  const records = readDownloadRecords(scope);
  if (!(key in records)) return;
  delete records[key];
  writeRecords(scope, records);
}
