// The service settings tab: timeouts, greetings, working time and the satisfaction survey of
// the boss service number, saved when something changed.
import { useCallback, useEffect, useMemo, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { useTenantStore } from '../tenantStore';
import { adminScopeOf } from './serviceNumber';
import {
  cachedServiceSettings,
  isDirty,
  loadServiceSettings,
  saveServiceSettings,
  type ServiceSettings,
} from './serviceSettings';

const TIMEOUT_MINUTES = [30, 60, 360, 720, 1440];
const IDLE_MINUTES = [5, 10, 15, 30, 60];
const TEXT_FIELDS = [
  'workTime',
  'nonWorkTimeGreetings',
  'firstGreetings',
  'everyGreetings',
] as const;
const NOTICE_TYPES = ['Email', 'Sms'] as const;

const messageOf = (error: unknown) => (error instanceof Error ? error.message : '');

function MinutesSelect(props: {
  label: string;
  options: readonly number[];
  value: number;
  onChange(minutes: number): void;
}) {
  const { t } = useTranslation('tenant');
  return (
    <label className="flex flex-col gap-1">
      {props.label}
      <select value={props.value} onChange={(e) => props.onChange(Number(e.target.value))}>
        {props.options.map((minutes) => (
          <option key={minutes} value={minutes}>
            {t('admin.service.minutes', { count: minutes })}
          </option>
        ))}
      </select>
    </label>
  );
}

export function ServiceSettingsTab() {
  const { t } = useTranslation('tenant');
  const context = useTenantStore((state) => state.context);
  const scope = useMemo(() => adminScopeOf(context), [context]);
  const serviceNumberId = scope?.profile.id ?? '';
  const [loaded, setLoaded] = useState<ServiceSettings | null>(
    () => cachedServiceSettings(serviceNumberId) ?? null,
  );
  const [edited, setEdited] = useState<ServiceSettings | null>(() =>
    loaded ? structuredClone(loaded) : null,
  );
  const [error, setError] = useState<string | null>(null);
  const [saving, setSaving] = useState(false);
  const editable = scope?.role === 'owner' || scope?.role === 'secretary';

  const load = useCallback(() => {
    setError(null);
    loadServiceSettings(serviceNumberId)
      .then((settings) => {
        setLoaded(settings);
        setEdited(structuredClone(settings));
      })
      .catch((failure: unknown) => setError(messageOf(failure)));
  }, [serviceNumberId]);
  useEffect(() => {
    if (!cachedServiceSettings(serviceNumberId)) load();
  }, [serviceNumberId, load]);

  if (error && !loaded) {
    return (
      <div role="alert" className="p-4">
        <p>{error}</p>
        <button type="button" onClick={load}>
          {t('admin.retry')}
        </button>
      </div>
    );
  }
  if (!loaded || !edited || !scope) return <p role="status">{t('admin.loading')}</p>;

  const config = edited.config;
  const setConfig = (patch: Record<string, unknown>) =>
    setEdited({ ...edited, config: { ...config, ...patch } });
  const text = (field: string) =>
    typeof config[field] === 'string' ? (config[field] as string) : '';
  const dirty = isDirty(loaded, edited);
  const save = async () => {
    setSaving(true);
    try {
      const saved = await saveServiceSettings(scope.tenantId, edited);
      setLoaded(saved);
      setEdited(structuredClone(saved));
      toast.success(t('admin.service.saved'));
    } catch {
      toast.error(t('admin.service.saveFailed'));
    } finally {
      setSaving(false);
    }
  };
  const label = (field: string) => t(`admin.service.fields.${field}`);

  return (
    <form
      className="flex flex-col gap-3 p-4 text-sm"
      onSubmit={(e) => {
        e.preventDefault();
        void save();
      }}
    >
      <fieldset disabled={!editable} className="flex flex-col gap-3">
        <MinutesSelect
          label={label('timeoutTime')}
          options={TIMEOUT_MINUTES}
          value={Number(config.timeoutTime)}
          onChange={(minutes) => setConfig({ timeoutTime: minutes })}
        />
        <label className="flex flex-col gap-1">
          {label('ownerAutoTransferTime')}
          <input
            type="number"
            min={0}
            value={Number(config.ownerAutoTransferTime)}
            onChange={(e) => setConfig({ ownerAutoTransferTime: Number(e.target.value) })}
          />
        </label>
        {TEXT_FIELDS.map((field) => (
          <label key={field} className="flex flex-col gap-1">
            {label(field)}
            {field === 'workTime' ? (
              <input value={text(field)} onChange={(e) => setConfig({ [field]: e.target.value })} />
            ) : (
              <textarea
                value={text(field)}
                onChange={(e) => setConfig({ [field]: e.target.value })}
              />
            )}
          </label>
        ))}
        <MinutesSelect
          label={label('idleTime')}
          options={IDLE_MINUTES}
          value={Number(config.idleTime)}
          onChange={(minutes) => setConfig({ idleTime: minutes })}
        />
        <label className="flex flex-col gap-1">
          {label('idleGreetings')}
          <textarea
            value={text('idleGreetings')}
            onChange={(e) => setConfig({ idleGreetings: e.target.value })}
          />
        </label>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={config.useSatisfactionSurvey === true}
            onChange={(e) => setConfig({ useSatisfactionSurvey: e.target.checked })}
          />
          {label('useSatisfactionSurvey')}
        </label>
        <label className="flex flex-col gap-1">
          {label('surveyType')}
          <select
            value={text('surveyType')}
            onChange={(e) => setConfig({ surveyType: e.target.value })}
          >
            <option value="Default">{t('admin.service.surveyTypes.Default')}</option>
            <option value="Notice">{t('admin.service.surveyTypes.Notice')}</option>
          </select>
        </label>
        <label className="flex flex-col gap-1">
          {label('surveyRate')}
          <input
            type="number"
            min={0}
            max={100}
            value={Number(config.surveyRate)}
            onChange={(e) => setConfig({ surveyRate: Number(e.target.value) })}
          />
        </label>
        <label className="flex items-center gap-2">
          <input
            type="checkbox"
            checked={config.useSatisfactionSurveyNotice}
            onChange={(e) => setConfig({ useSatisfactionSurveyNotice: e.target.checked })}
          />
          {label('useSatisfactionSurveyNotice')}
        </label>
        {config.useSatisfactionSurveyNotice &&
          NOTICE_TYPES.map((kind) => (
            <div key={kind} className="flex items-center gap-2">
              <label className="flex items-center gap-2">
                <input
                  type="checkbox"
                  checked={config.noticeType.includes(kind)}
                  onChange={(e) =>
                    setConfig({
                      noticeType: e.target.checked
                        ? [...config.noticeType, kind]
                        : config.noticeType.filter((item) => item !== kind),
                    })
                  }
                />
                {t(`admin.service.noticeTypes.${kind}`)}
              </label>
              <input
                aria-label={label(kind === 'Email' ? 'noticeEmail' : 'noticeSms')}
                value={text(kind === 'Email' ? 'noticeEmail' : 'noticeSms')}
                onChange={(e) =>
                  setConfig({ [kind === 'Email' ? 'noticeEmail' : 'noticeSms']: e.target.value })
                }
              />
            </div>
          ))}
      </fieldset>
      <button type="submit" disabled={!editable || !dirty || saving} className="self-end">
        {t('admin.service.save')}
      </button>
    </form>
  );
}
