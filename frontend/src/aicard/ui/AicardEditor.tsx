// The business-card editor: four sections over the card's trimmed fields, the count of unsent
// changes, an avatar uploaded only on save, the checks, and one save at a time.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { aicardApi } from '../aicardStartup';
import { CARD_STYLES, type Aicard } from '../aicardTypes';
import { safeImageUrl } from '../cardLinks';
import {
  changedCount,
  formOf,
  updateRequestOf,
  validateForm,
  type CardForm,
  type FormSwitch,
  type FormTextField,
} from '../cardForm';

const VISIBILITIES = ['PUBLIC', 'COLLECTORS', 'HIDDEN'] as const;

export function AicardEditor({
  card,
  onBack,
  onSaved,
}: {
  card: Aicard;
  onBack(): void;
  onSaved(): void;
}) {
  const { t } = useTranslation('aicard');
  const [form, setForm] = useState<CardForm>(() => formOf(card));
  const [avatar, setAvatar] = useState<File | null>(null);
  const [errors, setErrors] = useState<Partial<Record<FormTextField, string>>>({});
  const [failure, setFailure] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const savingRef = useRef(false);
  const [preview, setPreview] = useState<string | null>(null);
  useEffect(() => {
    if (!avatar) return setPreview(null);
    // shown at once, uploaded only on save
    const reader = new FileReader();
    reader.onload = () => setPreview(typeof reader.result === 'string' ? reader.result : null);
    reader.readAsDataURL(avatar);
    return () => reader.abort();
  }, [avatar]);

  const changes = changedCount(card, form, !!avatar);
  const setText = (field: FormTextField, value: string) =>
    setForm((current) => ({ ...current, [field]: value }));
  const setSwitch = (field: FormSwitch, value: boolean) =>
    setForm((current) => ({ ...current, [field]: value }));

  const save = async () => {
    if (savingRef.current) return;
    const found = validateForm(form);
    setErrors(found);
    if (Object.keys(found).length > 0) return;
    savingRef.current = true;
    setSaving(true);
    setFailure(null);
    try {
      let avatarUrl = form.avatarUrl;
      if (avatar) {
        const uploaded = await aicardApi().uploadAvatar(avatar);
        if (!uploaded) throw new Error(t('errors.avatarUpload'));
        avatarUrl = uploaded;
      }
      const saved = await aicardApi().updateCard(updateRequestOf(card, form, avatarUrl));
      if (!saved) throw new Error(t('errors.saveFailed'));
      toast.success(t('saved'));
      onSaved();
    } catch (error) {
      setFailure((error instanceof Error && error.message) || t('errors.saveFailed'));
    } finally {
      savingRef.current = false;
      setSaving(false);
    }
  };

  const text = (field: FormTextField, label: string, multiline = false) => {
    const Input = multiline ? 'textarea' : 'input';
    const errorId = `aicard-${field}-error`;
    return (
      <div className="flex flex-col gap-1">
        <label className="flex flex-col gap-1">
          <span>{label}</span>
          <Input
            className="rounded border px-2 py-1"
            value={form[field]}
            aria-invalid={errors[field] ? true : undefined}
            aria-describedby={errors[field] ? errorId : undefined}
            onChange={(e) => setText(field, e.target.value)}
          />
        </label>
        {errors[field] && (
          <span id={errorId} className="text-sm text-red-600">
            {errors[field]}
          </span>
        )}
      </div>
    );
  };
  const visibility = (field: 'phoneVisibility' | 'lineUrlVisibility', label: string) => (
    <label className="flex flex-col gap-1">
      <span>{label}</span>
      <select value={form[field]} onChange={(e) => setText(field, e.target.value)}>
        {VISIBILITIES.map((value) => (
          <option key={value} value={value}>
            {t(`visibility.${value}`)}
          </option>
        ))}
      </select>
    </label>
  );
  const toggle = (field: FormSwitch) => (
    <label className="flex items-center gap-2">
      <input
        type="checkbox"
        checked={form[field]}
        onChange={(e) => setSwitch(field, e.target.checked)}
      />
      <span>{t(`fields.${field}`)}</span>
    </label>
  );
  const shownAvatar = preview ?? safeImageUrl(form.avatarUrl);

  return (
    <form
      aria-label={t('editorTitle')}
      className="flex flex-col gap-4 p-4"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <div className="flex items-center justify-between">
        <button type="button" onClick={onBack}>
          {t('back')}
        </button>
        {changes > 0 && (
          <p role="status">
            {t('changed', { count: changes })} · {t('unsent')}
          </p>
        )}
      </div>
      <section aria-label={t('sections.basic')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('sections.basic')}</h3>
        <div className="flex items-center gap-2">
          {shownAvatar && <img src={shownAvatar} alt="" className="h-12 w-12 rounded-full" />}
          <label>
            <span>{t('fields.avatar')}</span>
            <input
              type="file"
              accept="image/*"
              onChange={(e) => {
                const file = e.target.files?.[0];
                if (file && file.type.startsWith('image/')) setAvatar(file);
              }}
            />
          </label>
        </div>
        {text('name', t('fields.name'))}
        {text('title', t('fields.title'))}
        {text('phone', t('fields.phone'))}
        {visibility('phoneVisibility', t('fields.phoneVisibility'))}
        {text('company', t('fields.company'))}
      </section>
      <section aria-label={t('sections.contact')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('sections.contact')}</h3>
        {text('email', t('fields.email'))}
        {toggle('showEmail')}
        {text('address', t('fields.address'))}
        {toggle('showAddress')}
        {text('secondPhone', t('fields.secondPhone'))}
        {text('secondExtensionNumber', t('fields.secondExtensionNumber'))}
        {toggle('showSecondPhone')}
        {text('website', t('fields.website'))}
        {toggle('showWebsite')}
        {text('lineUrl', t('fields.lineUrl'))}
        {visibility('lineUrlVisibility', t('fields.lineUrlVisibility'))}
        {text('fbUrl', t('fields.fbUrl'))}
        {text('igUrl', t('fields.igUrl'))}
        {text('webchatUrl', t('fields.webchatUrl'))}
      </section>
      <section aria-label={t('sections.about')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('sections.about')}</h3>
        {text('customText', t('fields.customText'), true)}
        {text('greeting', t('fields.greeting'), true)}
      </section>
      <section aria-label={t('sections.style')} className="flex flex-col gap-2">
        <h3 className="font-semibold">{t('sections.style')}</h3>
        <div role="radiogroup" className="flex flex-wrap gap-2">
          {CARD_STYLES.map((style) => (
            <button
              key={style.id}
              type="button"
              role="radio"
              aria-checked={form.style.toUpperCase() === style.id}
              style={{ color: style.swatch, backgroundColor: style.swatchBackground }}
              className="rounded px-3 py-1"
              onClick={() => setText('style', style.id)}
            >
              {style.label}
            </button>
          ))}
        </div>
      </section>
      {failure && (
        <p role="alert" className="text-red-600">
          {failure}
        </p>
      )}
      <div className="flex justify-end">
        <button type="submit" disabled={saving}>
          {t('save')}
        </button>
      </div>
    </form>
  );
}
