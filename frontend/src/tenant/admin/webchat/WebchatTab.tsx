// The web chat tab: the widget's features, floating button, theme and proactive rules of the boss
// service number, saved together (rules at once), with the share link, its QR code and the embed
// snippet. The tenant's owner and secretaries edit; others read.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { appEnvironment } from '@/api/environment';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '../../tenantStore';
import { copyText, ErrorCard, messageOf, toastQrSaved } from '../adminUi';
import { TextField } from '../formParts';
import { downloadQr, qrDataUrl } from '../qrDownload';
import { adminScopeOf } from '../serviceNumber';
import { WebchatRules } from './WebchatRules';
import { webchatWidgetHost } from './webchatHosts';
import {
  BUTTON_DIAMETERS,
  FEATURE_SWITCHES,
  SHADOW_PRESETS,
  settingsDirty,
  shadowPresetOf,
  shareLinkOf,
  type FeatureConfig,
  type FloatWindow,
  type LoginMode,
  type ThemeConfig,
  type WebchatSettings,
} from './webchatSettings';
import { embedSnippetOf } from './webchatSnippet';
import {
  cachedWebchat,
  loadWebchat,
  presetThemeConfig,
  saveWebchat,
  saveWebchatRules,
  WEBCHAT_TEXTS,
  type WebchatData,
} from './webchatStore';

const log = createLogger('WebchatTab');
const SUB_TABS = ['features', 'button', 'theme', 'rules'] as const;
type SubTab = (typeof SUB_TABS)[number];
const COLOUR_FIELDS = [
  'primaryColor',
  'backgroundColor',
  'headerTextColor',
  'customerBubbleBg',
  'customerBubbleText',
  'agentBubbleBg',
  'agentBubbleText',
  'headerBg',
  'footerBg',
] as const;

function Switch(props: { label: string; checked: boolean; onChange(next: boolean): void }) {
  return (
    <label className="flex items-center gap-2">
      <input
        type="checkbox"
        checked={props.checked}
        onChange={(e) => props.onChange(e.target.checked)}
      />
      {props.label}
    </label>
  );
}

function FeaturesEditor({
  features,
  onChange,
}: {
  features: FeatureConfig;
  onChange(next: FeatureConfig): void;
}) {
  const { t } = useTranslation('tenant');
  const terms = features.serviceTermsConfig;
  const about = features.aboutConfig;
  const setTerms = (patch: Partial<FeatureConfig['serviceTermsConfig']>) =>
    onChange({ ...features, serviceTermsConfig: { ...terms, ...patch } });
  return (
    <div className="flex flex-col gap-2">
      {FEATURE_SWITCHES.map((key) => (
        <Switch
          key={key}
          label={t(`adminWebchat.features.${key}`)}
          checked={features[key]}
          onChange={(next) => onChange({ ...features, [key]: next })}
        />
      ))}
      <TextField
        label={t('adminWebchat.features.nextDayGreetingContent')}
        value={features.nextDayGreetingContent}
        multiline
        onChange={(next) => onChange({ ...features, nextDayGreetingContent: next })}
      />
      <Switch
        label={t('adminWebchat.features.serviceTerms')}
        checked={terms.enabled}
        onChange={(enabled) => setTerms({ enabled })}
      />
      {(['title', 'version', 'content', 'agreeButtonText', 'cancelButtonText'] as const).map(
        (key) => (
          <TextField
            key={key}
            label={t(`adminWebchat.features.terms.${key}`)}
            value={terms[key]}
            multiline={key === 'content'}
            onChange={(next) => setTerms({ [key]: next })}
          />
        ),
      )}
      {(['title', 'versionDescription'] as const).map((key) => (
        <TextField
          key={key}
          label={t(`adminWebchat.features.about.${key}`)}
          value={about[key]}
          multiline={key === 'versionDescription'}
          onChange={(next) => onChange({ ...features, aboutConfig: { ...about, [key]: next } })}
        />
      ))}
      <Switch
        label={t('adminWebchat.features.postMessage')}
        checked={features.postMessageConfig.enabled}
        onChange={(enabled) => onChange({ ...features, postMessageConfig: { enabled } })}
      />
    </div>
  );
}

function ButtonEditor(props: {
  button: FloatWindow;
  iconPreview: string | null;
  onChange(next: FloatWindow): void;
  onIcon(file: File): void;
}) {
  const { t } = useTranslation('tenant');
  const { button } = props;
  const set = (patch: Partial<FloatWindow>) => props.onChange({ ...button, ...patch });
  const diameter = BUTTON_DIAMETERS[button.buttonSize];
  const icon = props.iconPreview ?? button.iconUrl;
  const number = (key: 'bottomOffset' | 'rightOffset' | 'leftOffset') => (
    <label className="flex flex-col gap-1">
      {t(`adminWebchat.button.${key}`)}
      <input
        type="number"
        className="rounded border px-2 py-1"
        value={button[key]}
        onChange={(e) => set({ [key]: Number(e.target.value) })}
      />
    </label>
  );
  return (
    <div className="flex flex-col gap-2">
      <label className="flex flex-col gap-1">
        {t('adminWebchat.button.position')}
        <select
          value={button.position}
          onChange={(e) => set({ position: e.target.value as FloatWindow['position'] })}
        >
          <option value="right-bottom">{t('adminWebchat.button.positions.right-bottom')}</option>
          <option value="left-bottom">{t('adminWebchat.button.positions.left-bottom')}</option>
        </select>
      </label>
      <label className="flex flex-col gap-1">
        {t('adminWebchat.button.size')}
        <select
          value={button.buttonSize}
          onChange={(e) => set({ buttonSize: e.target.value as FloatWindow['buttonSize'] })}
        >
          {(['small', 'medium', 'large'] as const).map((size) => (
            <option key={size} value={size}>
              {t(`adminWebchat.button.sizes.${size}`)}
            </option>
          ))}
        </select>
      </label>
      <label className="flex items-center gap-2">
        {t('adminWebchat.button.badgeColor')}
        <input
          type="color"
          value={button.badgeColor}
          onChange={(e) => set({ badgeColor: e.target.value })}
        />
        <input
          aria-label={t('adminWebchat.button.badgeColorText')}
          className="w-28 rounded border px-2 py-1"
          value={button.badgeColor}
          onChange={(e) => set({ badgeColor: e.target.value })}
        />
      </label>
      <label className="flex flex-col gap-1">
        {t('adminWebchat.button.animation')}
        <select
          value={button.animation}
          onChange={(e) => set({ animation: e.target.value as FloatWindow['animation'] })}
        >
          {(['none', 'pulse', 'bounce', 'shake'] as const).map((animation) => (
            <option key={animation} value={animation}>
              {t(`adminWebchat.animations.${animation}`)}
            </option>
          ))}
        </select>
      </label>
      {number('bottomOffset')}
      {button.position === 'left-bottom' ? number('leftOffset') : number('rightOffset')}
      <label className="flex flex-col gap-1">
        {t('adminWebchat.button.icon')}
        <input
          type="file"
          accept="image/*"
          onChange={(e) => {
            const file = e.target.files?.[0];
            if (file) props.onIcon(file);
          }}
        />
      </label>
      <div
        data-testid="webchat-button-preview"
        className="flex items-center justify-center rounded-full"
        style={{ width: diameter, height: diameter, background: button.badgeColor }}
      >
        {icon ? <img src={icon} alt="" className="h-1/2 w-1/2 object-contain" /> : null}
      </div>
    </div>
  );
}

function ThemeEditor(props: {
  settings: WebchatSettings;
  themes: WebchatData['themes'];
  onChange(next: WebchatSettings): void;
}) {
  const { t } = useTranslation('tenant');
  const { settings } = props;
  const theme = settings.theme;
  const set = (patch: Partial<ThemeConfig>) =>
    props.onChange({ ...settings, theme: { ...theme, ...patch } });
  const preset = shadowPresetOf(theme.boxShadowMedium);
  const pick = async (themeId: string) => {
    const choice = props.themes.find((item) => item.id === themeId);
    try {
      const config = themeId ? await presetThemeConfig(themeId) : null;
      props.onChange({
        ...settings,
        sourceThemeId: themeId,
        sourceThemeName: choice?.name ?? themeId,
        theme: config ?? theme,
      });
    } catch (error) {
      log.warn('preset theme failed to load', error);
      toast.error(t('adminWebchat.theme.presetFailed'));
    }
  };
  return (
    <div className="flex flex-col gap-2">
      <label className="flex flex-col gap-1">
        {t('adminWebchat.theme.preset')}
        <select value={settings.sourceThemeId} onChange={(e) => void pick(e.target.value)}>
          <option value="">{t('adminWebchat.theme.custom')}</option>
          {props.themes.map((item) => (
            <option key={item.id} value={item.id}>
              {item.name}
            </option>
          ))}
        </select>
      </label>
      {COLOUR_FIELDS.map((key) => (
        <label key={key} className="flex items-center gap-2">
          <input type="color" value={theme[key]} onChange={(e) => set({ [key]: e.target.value })} />
          {t(`adminWebchat.theme.colours.${key}`)}
        </label>
      ))}
      {(['bubbleRadius', 'windowRadius', 'fontSizeBase'] as const).map((key) => (
        <TextField
          key={key}
          label={t(`adminWebchat.theme.${key}`)}
          value={theme[key]}
          onChange={(next) => set({ [key]: next })}
        />
      ))}
      <label className="flex flex-col gap-1">
        {t('adminWebchat.theme.shadow')}
        <select
          value={preset}
          onChange={(e) => {
            const next = e.target.value as keyof typeof SHADOW_PRESETS | 'custom';
            if (next !== 'custom') set({ boxShadowMedium: SHADOW_PRESETS[next] });
          }}
        >
          {(['none', 'light', 'standard', 'deep', 'custom'] as const).map((key) => (
            <option key={key} value={key}>
              {t(`adminWebchat.theme.shadows.${key}`)}
            </option>
          ))}
        </select>
      </label>
      {preset === 'custom' && (
        <TextField
          label={t('adminWebchat.theme.customShadow')}
          value={theme.boxShadowMedium}
          onChange={(next) => set({ boxShadowMedium: next })}
        />
      )}
    </div>
  );
}

function ShareSection({ settings }: { settings: WebchatSettings }) {
  const { t } = useTranslation('tenant');
  const [mode, setMode] = useState<LoginMode>('anonymous');
  const [qrOpen, setQrOpen] = useState(false);
  const [qr, setQr] = useState<string | null>(null);
  const link = shareLinkOf(settings.webchatUrl, settings.serviceNumberId, mode);
  const snippet = embedSnippetOf({
    settings,
    loginMode: mode,
    apiBaseUrl: appEnvironment.apiBaseUrl,
    widgetHost: webchatWidgetHost(),
  });
  useEffect(() => {
    if (!qrOpen || !link) return undefined;
    let live = true;
    qrDataUrl({ text: link, size: 300 })
      .then((url) => live && setQr(url))
      .catch((error: unknown) => log.warn('QR code not drawn', error));
    return () => {
      live = false;
    };
  }, [qrOpen, link]);
  const copy = async (text: string, done: string, failed: string) => {
    if (await copyText(text)) toast.success(t(done));
    else toast.error(t(failed));
  };
  const download = async () => {
    if (!link) return;
    try {
      const path = await downloadQr(
        { text: link, size: 300, format: 'png' },
        `webchat-qrcode-${mode}.png`,
        'webchat',
      );
      if (path) toastQrSaved(path);
    } catch (error) {
      log.warn('QR download failed', error);
      toast.error(t('adminWebchat.qr.downloadFailed'));
    }
  };
  return (
    <section className="flex flex-col gap-2 border-t pt-3">
      <h3 className="font-semibold">{t('adminWebchat.share.title')}</h3>
      <div role="radiogroup" aria-label={t('adminWebchat.share.mode')} className="flex gap-3">
        {(['anonymous', 'mobile'] as const).map((value) => (
          <label key={value} className="flex items-center gap-1">
            <input
              type="radio"
              name="webchat-login-mode"
              checked={mode === value}
              onChange={() => setMode(value)}
            />
            {t(`adminWebchat.share.modes.${value}`)}
          </label>
        ))}
      </div>
      {link ? (
        <>
          <output data-testid="webchat-share-link" className="break-all text-xs">
            {link}
          </output>
          <div className="flex gap-2">
            <button
              type="button"
              onClick={() =>
                void copy(link, 'adminWebchat.share.copied', 'adminWebchat.share.copyFailed')
              }
            >
              {t('adminWebchat.share.copy')}
            </button>
            <button type="button" onClick={() => setQrOpen((open) => !open)}>
              {t('adminWebchat.qr.show')}
            </button>
          </div>
          {qrOpen && (
            <div className="flex flex-col items-start gap-2">
              {qr && <img src={qr} alt={t('adminWebchat.qr.alt')} width={150} height={150} />}
              <button type="button" onClick={() => void download()}>
                {t('adminWebchat.qr.download')}
              </button>
            </div>
          )}
        </>
      ) : (
        <p className="text-xs text-gray-500">{t('adminWebchat.share.none')}</p>
      )}
      <h3 className="font-semibold">{t('adminWebchat.snippet.title')}</h3>
      {snippet ? (
        <>
          <pre
            data-testid="webchat-snippet"
            className="overflow-auto rounded bg-gray-50 p-2 text-xs"
          >
            {snippet}
          </pre>
          <button
            type="button"
            className="self-start"
            onClick={() =>
              void copy(snippet, 'adminWebchat.snippet.copied', 'adminWebchat.snippet.copyFailed')
            }
          >
            {t('adminWebchat.snippet.copy')}
          </button>
        </>
      ) : (
        <p className="text-xs text-gray-500">{t('adminWebchat.snippet.none')}</p>
      )}
    </section>
  );
}

export function WebchatTab() {
  const { t } = useTranslation('tenant');
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const serviceNumberId = scope?.profile.id ?? '';
  const editable = scope?.role === 'owner' || scope?.role === 'secretary';
  const [data, setData] = useState<WebchatData | null>(
    () => cachedWebchat(serviceNumberId) ?? null,
  );
  const [edited, setEdited] = useState<WebchatSettings | null>(() => data?.settings ?? null);
  const [icon, setIcon] = useState<{ file: File; preview: string } | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const [tab, setTab] = useState<SubTab>('features');

  const load = useCallback(() => {
    setError(null);
    loadWebchat(serviceNumberId)
      .then((fresh) => {
        setData(fresh);
        setEdited(structuredClone(fresh.settings));
      })
      .catch((failure: unknown) => setError(messageOf(failure, WEBCHAT_TEXTS.loadFailed)));
  }, [serviceNumberId]);
  useEffect(() => {
    if (!cachedWebchat(serviceNumberId)) load();
  }, [serviceNumberId, load]);

  if (error && !data) return <ErrorCard message={error} onRetry={load} />;
  if (!data || !edited) return <p role="status">{t('admin.loading')}</p>;

  const dirty = settingsDirty(data.settings, edited, icon !== null);
  const pickIcon = (file: File) => {
    const reader = new FileReader();
    reader.onload = () => setIcon({ file, preview: String(reader.result) });
    reader.readAsDataURL(file);
  };
  const save = async () => {
    setSaving(true);
    try {
      const fresh = await saveWebchat(edited, icon?.file ?? null);
      setData(fresh);
      setEdited(structuredClone(fresh.settings));
      setIcon(null);
      toast.success(t('adminWebchat.saved'));
    } catch (failure) {
      toast.error(messageOf(failure, WEBCHAT_TEXTS.saveFailed));
    } finally {
      setSaving(false);
    }
  };
  const saveRules = async (rules: WebchatSettings['rules']) => {
    const next = { ...data.settings, rules };
    await saveWebchatRules(next);
    setData({ ...data, settings: next });
    setEdited({ ...edited, rules });
  };

  return (
    <div className="flex flex-col gap-3 p-4 text-sm">
      <div role="tablist" aria-label={t('adminWebchat.title')} className="flex gap-2">
        {SUB_TABS.map((id) => (
          <button
            key={id}
            type="button"
            role="tab"
            aria-selected={tab === id}
            className={tab === id ? 'font-semibold text-sky-700' : ''}
            onClick={() => setTab(id)}
          >
            {t(`adminWebchat.tabs.${id}`)}
          </button>
        ))}
      </div>
      <fieldset disabled={!editable || saving} className="flex flex-col gap-3">
        {tab === 'features' && (
          <FeaturesEditor
            features={edited.features}
            onChange={(features) => setEdited({ ...edited, features })}
          />
        )}
        {tab === 'button' && (
          <ButtonEditor
            button={edited.floatWindow}
            iconPreview={icon?.preview ?? null}
            onChange={(floatWindow) => setEdited({ ...edited, floatWindow })}
            onIcon={pickIcon}
          />
        )}
        {tab === 'theme' && (
          <ThemeEditor settings={edited} themes={data.themes} onChange={setEdited} />
        )}
        {tab === 'rules' && <WebchatRules rules={edited.rules} onSave={saveRules} />}
      </fieldset>
      {tab !== 'rules' && (
        <button
          type="button"
          className="self-end rounded bg-sky-600 px-3 py-1 text-white disabled:opacity-50"
          disabled={!editable || !dirty || saving}
          onClick={() => void save()}
        >
          {t('adminWebchat.save')}
        </button>
      )}
      <ShareSection settings={data.settings} />
    </div>
  );
}
