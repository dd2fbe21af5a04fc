// Entry reasons: the server's items read tolerantly (types by many spellings, validity in
// milliseconds or seconds), the header statistics, the list's filters and pages, the form's
// request, and the reason's web chat link.
export const ENTRY_TYPES = [
  'qrcode',
  'product',
  'activity',
  'signature',
  'support',
  'pricing',
  'custom',
] as const;
export type EntryType = (typeof ENTRY_TYPES)[number];

export const ENTRY_STATUSES = ['active', 'expiring', 'inactive', 'expired'] as const;
export type EntryStatus = (typeof ENTRY_STATUSES)[number];

export const SOURCE_TYPES: Record<EntryType, string> = {
  qrcode: 'SCAN_QR_CODE',
  product: 'PRODUCT_CONSULT',
  activity: 'PROMOTION_CONSULT',
  signature: 'SIGNATURE',
  support: 'CUSTOMER_SUPPORT',
  pricing: 'PRICING_CONSULT',
  custom: 'CUSTOM',
};

const SPELLINGS: Record<Exclude<EntryType, 'custom'>, string[]> = {
  qrcode: [
    'qrcode',
    'qr',
    'qrcodes',
    'scan',
    'scancode',
    'scanqrcode',
    'scanqr',
    '掃碼進線',
    '扫码进线',
  ],
  product: [
    'product',
    'productconsultation',
    'productinquiry',
    'productconsult',
    'productpage',
    'goods',
    'commodity',
    '商品咨詢',
    '商品咨询',
  ],
  activity: [
    'activity',
    'activityconsultation',
    'campaign',
    'event',
    'promotion',
    'promotionconsult',
    'promotionconsultation',
    '活動咨詢',
    '活动咨询',
  ],
  signature: ['signature', 'signatureentry', 'sign', 'emailsignature', '簽名檔進線', '签名档进线'],
  support: ['support', 'customersupport', 'service', 'chat', '客服支援', '客服支持'],
  pricing: [
    'pricing',
    'pricingconsultation',
    'pricingconsult',
    'price',
    'quote',
    '定價咨詢',
    '定价咨询',
  ],
};

const TYPE_BY_SPELLING = new Map<string, EntryType>(
  Object.entries(SPELLINGS).flatMap(([type, words]) =>
    words.map((word) => [word, type as EntryType] as const),
  ),
);

export function entryTypeOf(sourceType: unknown): EntryType {
  const key = typeof sourceType === 'string' ? sourceType.toLowerCase().replace(/[\s_-]/g, '') : '';
  return TYPE_BY_SPELLING.get(key) ?? 'custom';
}

const STATUS_BY_SERVER: Record<string, EntryStatus> = {
  Enable: 'active',
  Disable: 'inactive',
  Expiring: 'expiring',
  Expired: 'expired',
};

export const entryStatusOf = (status: unknown): EntryStatus =>
  (typeof status === 'string' && STATUS_BY_SERVER[status]) || 'active';

export const SERVER_STATUS: Record<EntryStatus, string> = {
  active: 'Enable',
  inactive: 'Disable',
  expiring: 'Expiring',
  expired: 'Expired',
};

/** Epoch milliseconds, or seconds when the number is not above 10^12; none for 0 or unreadable. */
export function validityMsOf(value: unknown): number | null {
  const number = typeof value === 'string' && value.trim() ? Number(value) : value;
  if (typeof number !== 'number' || !Number.isFinite(number) || number <= 0) return null;
  return number > 1e12 ? number : number * 1000;
}

export interface EntryReason {
  id: string;
  tenantId: string;
  serviceNumberId: string;
  labelIds: string[];
  name: string;
  sourceType: string;
  type: EntryType;
  description: string;
  businessId: string;
  validUntil: number | null;
  status: EntryStatus;
  inboundCount: number;
  inboundTransferCount: number;
  createTime: number | null;
  updateTime: number | null;
}

type Json = Record<string, unknown>;
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const count = (value: unknown) => {
  const number = Number(value);
  return Number.isFinite(number) && number > 0 ? number : 0;
};
const time = (value: unknown) => {
  const number = Number(value);
  return value != null && Number.isFinite(number) && number > 0 ? number : null;
};

/** An item of the list (or a saved one); null without an id. */
export function entryReasonOf(raw: Json): EntryReason | null {
  const id = text(raw.id);
  if (!id) return null;
  return {
    id,
    tenantId: text(raw.tenantId),
    serviceNumberId: text(raw.serviceNumberId),
    labelIds: Array.isArray(raw.labelIds)
      ? raw.labelIds.filter((label): label is string => typeof label === 'string' && !!label)
      : [],
    name: text(raw.sourceName) || text(raw.name),
    sourceType: text(raw.sourceType),
    type: entryTypeOf(raw.sourceType),
    description: text(raw.description),
    businessId: text(raw.businessId),
    validUntil: validityMsOf(raw.validityPeriod),
    status: entryStatusOf(raw.status),
    inboundCount: count(raw.inboundCount),
    inboundTransferCount: count(raw.inboundTransferCount),
    createTime: time(raw.createTime),
    updateTime: time(raw.updateTime),
  };
}

export const conversionRateOf = (reason: EntryReason): number =>
  reason.inboundCount > 0 ? reason.inboundTransferCount / reason.inboundCount : 0;

export interface EntryStatistics {
  enabled: number;
  total: number;
  expiring: number;
  averageRate: number;
  entries: number;
}

export function entryStatisticsOf(reasons: readonly EntryReason[]): EntryStatistics {
  const rates = reasons.map(conversionRateOf);
  return {
    enabled: reasons.filter((r) => r.status === 'active' || r.status === 'expiring').length,
    total: reasons.length,
    expiring: reasons.filter((r) => r.status === 'expiring').length,
    averageRate: rates.length ? rates.reduce((a, b) => a + b, 0) / rates.length : 0,
    entries: reasons.reduce((sum, r) => sum + r.inboundCount, 0),
  };
}

/** A rate as a percentage with one decimal: 0.1234 → "12.3%". */
export const percentText = (rate: number): string => `${(rate * 100).toFixed(1)}%`;

export interface EntryFilter {
  search: string;
  type: EntryType | 'all';
  status: EntryStatus | 'all';
}

export function filterEntryReasons(
  reasons: readonly EntryReason[],
  filter: EntryFilter,
): EntryReason[] {
  const search = filter.search.trim().toLowerCase();
  return reasons.filter(
    (reason) =>
      (!search ||
        reason.name.toLowerCase().includes(search) ||
        reason.description.toLowerCase().includes(search)) &&
      (filter.type === 'all' || reason.type === filter.type) &&
      (filter.status === 'all' || reason.status === filter.status),
  );
}

export const ENTRY_PAGE_SIZE = 6;

export function entryPage<T>(items: readonly T[], page: number) {
  const pages = Math.max(1, Math.ceil(items.length / ENTRY_PAGE_SIZE));
  const current = Math.min(Math.max(1, page), pages);
  const start = (current - 1) * ENTRY_PAGE_SIZE;
  const shown = items.slice(start, start + ENTRY_PAGE_SIZE);
  return {
    items: shown,
    page: current,
    pages,
    start: shown.length ? start + 1 : 0,
    end: start + shown.length,
    total: items.length,
  };
}

export type ValidityTone = 'inactive' | 'permanent' | 'past' | 'soon' | 'normal';

const THREE_DAYS = 3 * 86_400_000;

export function validityToneOf(reason: EntryReason, now: number): ValidityTone {
  if (reason.status === 'inactive') return 'inactive';
  if (reason.validUntil === null) return 'permanent';
  if (reason.validUntil < now) return 'past';
  if (reason.status === 'expiring' || reason.validUntil - now <= THREE_DAYS) return 'soon';
  return 'normal';
}

const pad = (n: number) => String(n).padStart(2, '0');

/** A local date text YYYY-MM-DD. */
export const dateText = (ms: number): string => {
  const date = new Date(ms);
  return `${date.getFullYear()}-${pad(date.getMonth() + 1)}-${pad(date.getDate())}`;
};

/** The local midnight of a YYYY-MM-DD text; null for anything else. */
export function parseDateText(value: string): number | null {
  const match = /^(\d{4})-(\d{2})-(\d{2})$/.exec(value.trim());
  if (!match) return null;
  const [year, month, day] = [Number(match[1]), Number(match[2]), Number(match[3])];
  const date = new Date(year, month - 1, day);
  if (date.getFullYear() !== year || date.getMonth() !== month - 1 || date.getDate() !== day)
    return null;
  return date.getTime();
}

export interface EntryForm {
  id?: string;
  name: string;
  type: EntryType | '';
  description: string;
  businessId: string;
  validTo: string;
  status: EntryStatus;
  serviceNumberId: string;
  labelIds: string[];
}

export const emptyEntryForm = (serviceNumberId: string): EntryForm => ({
  name: '',
  type: '',
  description: '',
  businessId: '',
  validTo: '',
  status: 'active',
  serviceNumberId,
  labelIds: [],
});

export const entryFormOf = (reason: EntryReason, serviceNumberId: string): EntryForm => ({
  id: reason.id,
  name: reason.name,
  type: reason.type,
  description: reason.description,
  businessId: reason.businessId,
  validTo: reason.validUntil === null ? '' : dateText(reason.validUntil),
  status: reason.status,
  serviceNumberId: reason.serviceNumberId || serviceNumberId,
  labelIds: [...reason.labelIds],
});

export type EntryFormError = 'nameRequired' | 'nameTooLong' | 'typeRequired' | 'dateInvalid';

export const NAME_LIMIT = 50;

export function entryFormError(form: EntryForm): EntryFormError | null {
  const name = form.name.trim();
  if (!name) return 'nameRequired';
  if ([...name].length > NAME_LIMIT) return 'nameTooLong';
  if (!form.type) return 'typeRequired';
  if (form.validTo.trim() && parseDateText(form.validTo) === null) return 'dateInvalid';
  return null;
}

/** The save request of a checked form. */
export function entrySaveRequestOf(form: EntryForm) {
  const validityPeriod = form.validTo.trim() ? parseDateText(form.validTo) : null;
  const description = form.description.trim();
  const businessId = form.businessId.trim();
  return {
    ...(form.id ? { id: form.id } : {}),
    sourceName: form.name.trim(),
    ...(description ? { description } : {}),
    sourceType: form.type ? SOURCE_TYPES[form.type] : SOURCE_TYPES.custom,
    ...(businessId ? { businessId } : {}),
    status: form.status === 'active' || form.status === 'expiring',
    ...(validityPeriod !== null ? { validityPeriod } : {}),
    ...(form.serviceNumberId ? { serviceNumberId: form.serviceNumberId } : {}),
    labelIds: form.labelIds,
  };
}

export type EntryLoginMode = 'anonymous' | 'mobile';

/** The reason's web chat link; none without an http(s) page address. */
export function entryLinkOf(
  webchatUrl: string,
  reasonId: string,
  serviceNumberId: string,
  loginMode: EntryLoginMode,
): string | null {
  let url: URL;
  try {
    url = new URL(webchatUrl.trim());
  } catch {
    return null;
  }
  if (url.protocol !== 'http:' && url.protocol !== 'https:') return null;
  url.searchParams.set('sourceId', reasonId);
  if (serviceNumberId) url.searchParams.set('id', serviceNumberId);
  url.searchParams.set('action', 'service');
  url.searchParams.set('customData', 'default');
  url.searchParams.set('loginMode', loginMode);
  return url.toString();
}
