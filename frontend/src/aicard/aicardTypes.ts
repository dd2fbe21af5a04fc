// Electronic business cards: the card record as the server sends it, its styles and type labels,
// the customer's card profile, and the contact lines a card shows.
export type Visibility = 'PUBLIC' | 'COLLECTORS' | 'HIDDEN';

export interface Aicard {
  id: string;
  createTime?: number;
  updateTime?: number;
  ownerId?: string;
  avatarId?: string;
  avatarUrl?: string;
  webchatUrl?: string;
  type?: string;
  style?: string;
  tags: string[];
  open?: boolean;
  autoAgree?: boolean;
  name?: string;
  phone?: string;
  secondPhone?: string;
  secondExtensionNumber?: string;
  title?: string;
  company?: string;
  email?: string;
  website?: string;
  address?: string;
  lineUrl?: string;
  lineUrlVisibility?: string;
  fbUrl?: string;
  igUrl?: string;
  taxId?: string;
  socialMediaUrl?: string;
  customText?: string;
  customFields?: unknown;
  greeting?: string;
  phoneVisibility?: string;
  showEmail?: boolean;
  showSecondPhone?: boolean;
  showTaxId?: boolean;
  showWebsite?: boolean;
  showAddress?: boolean;
  isCollected?: boolean;
}

export type ProfileState =
  'AUTHORIZED' | 'NOT_REGISTERED' | 'REGISTERED_UNAUTHORIZED' | 'UNRESOLVED';
export type InviteKind = 'AUTHORIZE_TENANT' | 'JOIN_TIVRA';

export interface CustomerCardProfile {
  state: ProfileState;
  cards: Aicard[];
  invite: { kind: InviteKind | null; url: string } | null;
}

export const UNRESOLVED_PROFILE: CustomerCardProfile = {
  state: 'UNRESOLVED',
  cards: [],
  invite: null,
};

const TEXT_FIELDS = [
  'ownerId',
  'avatarId',
  'avatarUrl',
  'webchatUrl',
  'type',
  'style',
  'name',
  'phone',
  'secondPhone',
  'secondExtensionNumber',
  'title',
  'company',
  'email',
  'website',
  'address',
  'lineUrl',
  'lineUrlVisibility',
  'fbUrl',
  'igUrl',
  'taxId',
  'socialMediaUrl',
  'customText',
  'greeting',
  'phoneVisibility',
] as const;
const BOOLEAN_FIELDS = [
  'open',
  'autoAgree',
  'showEmail',
  'showSecondPhone',
  'showTaxId',
  'showWebsite',
  'showAddress',
  'isCollected',
] as const;

export function cardOf(raw: unknown): Aicard | null {
  if (!raw || typeof raw !== 'object' || Array.isArray(raw)) return null;
  const record = raw as Record<string, unknown>;
  const card: Aicard = {
    id: typeof record.id === 'string' ? record.id : '',
    tags: Array.isArray(record.tags)
      ? record.tags.filter((tag): tag is string => typeof tag === 'string')
      : [],
  };
  const target = card as unknown as Record<string, unknown>;
  for (const key of TEXT_FIELDS) if (typeof record[key] === 'string') target[key] = record[key];
  for (const key of BOOLEAN_FIELDS) if (typeof record[key] === 'boolean') target[key] = record[key];
  for (const key of ['createTime', 'updateTime'] as const) {
    if (typeof record[key] === 'number' && Number.isFinite(record[key])) target[key] = record[key];
  }
  if (record.customFields !== undefined) card.customFields = record.customFields;
  return card;
}

export const cardsOf = (raw: unknown): Aicard[] =>
  (Array.isArray(raw) ? raw : []).map(cardOf).filter((card): card is Aicard => card !== null);

const PROFILE_STATES: readonly ProfileState[] = [
  'AUTHORIZED',
  'NOT_REGISTERED',
  'REGISTERED_UNAUTHORIZED',
];

export function profileOf(raw: unknown): CustomerCardProfile {
  if (!raw || typeof raw !== 'object') return UNRESOLVED_PROFILE;
  const record = raw as Record<string, unknown>;
  const state = PROFILE_STATES.find((value) => value === record.state) ?? 'UNRESOLVED';
  const invite =
    record.invite && typeof record.invite === 'object'
      ? (record.invite as Record<string, unknown>)
      : null;
  const kind =
    invite?.kind === 'AUTHORIZE_TENANT' || invite?.kind === 'JOIN_TIVRA' ? invite.kind : null;
  return {
    state,
    cards: cardsOf(record.cards),
    invite: invite ? { kind, url: typeof invite.url === 'string' ? invite.url.trim() : '' } : null,
  };
}

export interface CardStyle {
  id: string;
  label: string;
  swatch: string;
  swatchBackground: string;
  accent: string;
}

export const CARD_STYLES: readonly CardStyle[] = [
  {
    id: 'AICARD',
    label: '經典',
    swatch: '#3d78e7',
    swatchBackground: '#eaf2ff',
    accent: '#bc9206',
  },
  {
    id: 'CUSTOM',
    label: '自訂',
    swatch: '#3568a9',
    swatchBackground: '#edf2f8',
    accent: '#d977a7',
  },
  {
    id: 'MINIMAL',
    label: '極簡',
    swatch: '#59636b',
    swatchBackground: '#f6f7f7',
    accent: '#7d8797',
  },
  { id: 'OCEAN', label: '海洋', swatch: '#376f7a', swatchBackground: '#edf4f5', accent: '#2497a8' },
  { id: 'PEACH', label: '蜜桃', swatch: '#ce7768', swatchBackground: '#fbefec', accent: '#e8875d' },
  {
    id: 'PURPLE',
    label: '紫韻',
    swatch: '#735d91',
    swatchBackground: '#f2eff6',
    accent: '#8a69c7',
  },
  { id: 'SKY', label: '晴空', swatch: '#4a91bd', swatchBackground: '#edf6fa', accent: '#4d98db' },
  {
    id: 'SUNSET',
    label: '夕陽',
    swatch: '#a76f2b',
    swatchBackground: '#f7f1e8',
    accent: '#df6d60',
  },
  { id: 'TECH', label: '科技', swatch: '#273e58', swatchBackground: '#eaf0f4', accent: '#3c5878' },
];

/** The style of a card, compared case-insensitively; others count as the classic one. */
export function styleOf(style: string | undefined): CardStyle {
  const wanted = (style ?? '').trim().toUpperCase();
  return CARD_STYLES.find((entry) => entry.id === wanted) ?? CARD_STYLES[0];
}

const TYPE_LABELS: Record<string, string> = {
  AICARD: '個人名片',
  BRAND: '個人品牌名片',
  BUSINESS: '商務名片',
};

/** The type label; an unknown type reads "名片" on the team home, "個人名片" in a profile. */
export function typeLabelOf(type: string | undefined, where: 'teamHome' | 'profile'): string {
  return TYPE_LABELS[(type ?? '').toUpperCase()] ?? (where === 'teamHome' ? '名片' : '個人名片');
}

export interface ContactLine {
  kind: 'phone' | 'secondPhone' | 'email' | 'address';
  text: string;
}

/** The contact lines a card shows, in order: each only when set and not hidden. */
export function visibleContactLines(card: Aicard): ContactLine[] {
  const lines: ContactLine[] = [];
  const add = (kind: ContactLine['kind'], value: string | undefined, shown: boolean) => {
    const text = value?.trim();
    if (shown && text) lines.push({ kind, text });
  };
  add('phone', card.phone, card.phoneVisibility !== 'HIDDEN');
  add('secondPhone', card.secondPhone, card.showSecondPhone !== false);
  add('email', card.email, card.showEmail !== false);
  add('address', card.address, card.showAddress !== false);
  return lines;
}
