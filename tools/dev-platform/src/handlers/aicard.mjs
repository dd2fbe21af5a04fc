// Business cards: the demo owner's cards (a brand card it owns, one owned by somebody else), the
// customers' card profiles in their three states, share links, LINE flex data and avatar
// uploads. The feature switch is RuntimeConfig's aicardEnabled, set through /__control/aicard.
import { Refusal } from '../refusal.mjs';

const byStore = new WeakMap();

const seedCards = () => [
  {
    id: 'card-owner-brand',
    ownerId: 'acc-demo-owner',
    type: 'BRAND',
    style: 'OCEAN',
    name: '示範擁有者',
    title: '品牌總監',
    phone: '0912-345-678',
    phoneVisibility: 'PUBLIC',
    company: 'Lumo 示範團隊',
    email: 'owner@lumo.test',
    address: '台北市信義區',
    secondPhone: '02-2345-6789',
    showEmail: true,
    showSecondPhone: true,
    showAddress: true,
    showWebsite: true,
    taxId: '12345678',
    showTaxId: false,
    tags: ['品牌', '示範'],
    autoAgree: false,
    createTime: 1767225600000,
    updateTime: 1767225600000,
  },
  {
    id: 'card-partner-business',
    ownerId: 'acc-partner-owner',
    // listed among the demo owner's cards, owned by somebody else
    listedWith: 'acc-demo-owner',
    type: 'BUSINESS',
    style: 'TECH',
    name: '夥伴擁有者',
    title: '業務經理',
    phone: '0933-000-111',
    tags: [],
    createTime: 1767225600000,
    updateTime: 1767225600000,
  },
];

function aicardData(store) {
  if (!byStore.has(store)) byStore.set(store, { enabled: true, cards: seedCards(), avatars: 0 });
  return byStore.get(store);
}

/** Whether RuntimeConfig reports the feature. */
export const aicardEnabled = (store) => aicardData(store).enabled;

/** `/__control/aicard` POST { enabled }; null for other paths. */
export function handleAicardControl(path, method, input, state) {
  if (path !== '/__control/aicard' || method !== 'POST') return null;
  if (typeof input.enabled !== 'boolean') return { status: 400, body: { message: 'enabled must be a boolean' } };
  aicardData(state.store).enabled = input.enabled;
  return { status: 200, body: { ok: true } };
}

const UPDATABLE = new Set([
  'type', 'avatarUrl', 'name', 'title', 'phone', 'phoneVisibility', 'company', 'email', 'address', 'secondPhone',
  'secondExtensionNumber', 'website', 'webchatUrl', 'lineUrl', 'lineUrlVisibility', 'customText', 'greeting', 'style',
  'showEmail', 'showSecondPhone', 'showWebsite', 'showAddress', 'autoAgree', 'fbUrl', 'igUrl', 'taxId', 'showTaxId',
  'tags', 'socialMediaUrl', 'customFields',
]);

/** Customer accounts with cards; any other account has not joined. */
const PROFILE_STATES = new Map([
  ['acc-customer-authorized', 'AUTHORIZED'],
  ['acc-customer-unauthorized', 'REGISTERED_UNAUTHORIZED'],
]);

/** A customer's card profile in one of the three states. */
function customerProfile(accountId) {
  const state = PROFILE_STATES.get(accountId) ?? 'NOT_REGISTERED';
  const invite =
    state === 'AUTHORIZED'
      ? null
      : { kind: state === 'REGISTERED_UNAUTHORIZED' ? 'AUTHORIZE_TENANT' : 'JOIN_TIVRA', url: `https://tivra.lumo.test/invite/${accountId}` };
  const cards =
    state === 'NOT_REGISTERED'
      ? []
      : [{ id: `card-${accountId}`, ownerId: accountId, type: 'AICARD', name: state === 'AUTHORIZED' ? '已授權客戶' : '未授權客戶', title: '', phone: state === 'AUTHORIZED' ? '0900-000-000' : '', phoneVisibility: state === 'AUTHORIZED' ? 'PUBLIC' : 'HIDDEN', showEmail: false, showSecondPhone: false, showAddress: false, tags: [] }];
  return { state, cards, invite };
}

export const aicardHandlers = {
  AccountAicards({ request }, { store }) {
    const owner = String(request?.ownerAccountId ?? request?.accountId ?? '');
    const items = aicardData(store)
      .cards.filter((card) => card.ownerId === owner || card.listedWith === owner)
      .map(({ listedWith: _listedWith, ...card }) => card);
    return { items: structuredClone(items), collectedCount: 0 };
  },

  UpdateAicard({ request }, { store, session }) {
    const card = aicardData(store).cards.find((item) => item.id === request?.id);
    if (!card) throw new Refusal('名片不存在', { code: 'AICARD_NOT_FOUND', status: 404 });
    if (card.ownerId !== session.accountId) throw new Refusal('只能編輯自己的名片', { code: 'NO_PERMISSION', status: 403 });
    if (!String(request.name ?? '').trim()) throw new Refusal('姓名不能為空', { code: 'NAME_REQUIRED' });
    for (const [key, value] of Object.entries(request)) if (UPDATABLE.has(key) && value !== undefined) card[key] = value;
    card.updateTime = Date.now();
    return true;
  },

  UploadAicardAvatar({ request }, { store, files, headers }) {
    const file = request?.file;
    if (!file?.size) throw new Refusal('未收到頭像檔案', { code: 'FILE_REQUIRED' });
    const data = aicardData(store);
    data.avatars += 1;
    const id = files.add(file.filename || `aicard-avatar-${data.avatars}`, file.mimeType || 'image/png', file.bytes);
    return `http://${headers?.host ?? '127.0.0.1'}/files/${id}`;
  },

  AicardShareLink({ request }) {
    return request?.cardId ? `https://card.lumo.test/c/${encodeURIComponent(request.cardId)}` : null;
  },

  AicardFlex({ request }, { store }) {
    const card = aicardData(store).cards.find((item) => item.id === request?.id);
    if (!card) return null;
    return { type: 'bubble', body: { type: 'box', layout: 'vertical', contents: [{ type: 'text', text: card.name ?? '' }] } };
  },

  CustomerAicardProfile({ request }) {
    return customerProfile(String(request?.accountId ?? ''));
  },
};
