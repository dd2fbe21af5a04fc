// The card editor's form: the card's fields trimmed, what changed, the checks before a save and
// the update request that keeps what the editor does not touch.
import type { Aicard } from './aicardTypes';

export const FORM_TEXT_FIELDS = [
  'avatarUrl',
  'name',
  'title',
  'phone',
  'phoneVisibility',
  'company',
  'email',
  'address',
  'secondPhone',
  'secondExtensionNumber',
  'website',
  'webchatUrl',
  'lineUrl',
  'fbUrl',
  'igUrl',
  'lineUrlVisibility',
  'customText',
  'greeting',
  'style',
] as const;
export const FORM_SWITCHES = [
  'showEmail',
  'showSecondPhone',
  'showWebsite',
  'showAddress',
] as const;

export type FormTextField = (typeof FORM_TEXT_FIELDS)[number];
export type FormSwitch = (typeof FORM_SWITCHES)[number];
export type CardForm = Record<FormTextField, string> & Record<FormSwitch, boolean>;

const DEFAULTS: Partial<Record<FormTextField, string>> = {
  phoneVisibility: 'PUBLIC',
  lineUrlVisibility: 'PUBLIC',
  style: 'AICARD',
};

export function formOf(card: Aicard): CardForm {
  const form = {} as CardForm;
  for (const field of FORM_TEXT_FIELDS) {
    form[field] = (card[field] ?? '').trim() || DEFAULTS[field] || '';
  }
  for (const field of FORM_SWITCHES) form[field] = card[field] !== false;
  return form;
}

/** Fields differing from the card, plus one for a newly picked avatar. */
export function changedCount(card: Aicard, form: CardForm, avatarPicked: boolean): number {
  const original = formOf(card);
  const fields = [...FORM_TEXT_FIELDS, ...FORM_SWITCHES] as const;
  const changed = fields.filter((field) =>
    typeof form[field] === 'string'
      ? (form[field] as string).trim() !== original[field]
      : form[field] !== original[field],
  ).length;
  return changed + (avatarPicked ? 1 : 0);
}

const EMAIL = /^\S+@\S+\.\S+$/;
const LINK = /^https?:\/\/\S+$/i;

const LINK_CHECKS: ReadonlyArray<[FormTextField, string]> = [
  ['website', '網址格式不正確'],
  ['webchatUrl', '電子名片網址格式不正確'],
  ['lineUrl', 'LINE 連結格式不正確'],
  ['fbUrl', 'Facebook 連結格式不正確'],
  ['igUrl', 'Instagram 連結格式不正確'],
];

/** The failing fields with their texts; empty when the form may be saved. */
export function validateForm(form: CardForm): Partial<Record<FormTextField, string>> {
  const errors: Partial<Record<FormTextField, string>> = {};
  if (!form.name.trim()) errors.name = '姓名不能為空';
  if (!form.phone.trim()) errors.phone = '電話不能為空';
  const email = form.email.trim();
  if (email && !EMAIL.test(email)) errors.email = 'Email 格式不正確';
  for (const [field, text] of LINK_CHECKS) {
    const value = form[field].trim();
    if (value && !LINK.test(value)) errors[field] = text;
  }
  return errors;
}

/** The `UpdateAicard` request: the form's texts trimmed, the card's own fields kept. */
export function updateRequestOf(
  card: Aicard,
  form: CardForm,
  avatarUrl: string,
): Record<string, unknown> {
  const text = (field: FormTextField) => form[field].trim();
  const request: Record<string, unknown> = { id: card.id, type: card.type };
  const avatar = avatarUrl.trim();
  if (avatar) request.avatarUrl = avatar;
  for (const field of FORM_TEXT_FIELDS) {
    if (field === 'avatarUrl') continue;
    request[field] = text(field);
  }
  for (const field of FORM_SWITCHES) request[field] = form[field];
  return {
    ...request,
    autoAgree: card.autoAgree ?? false,
    taxId: (card.taxId ?? '').trim(),
    showTaxId: card.showTaxId ?? false,
    tags: card.tags.filter((tag) => typeof tag === 'string'),
    socialMediaUrl: card.socialMediaUrl,
    customFields: card.customFields,
  };
}
