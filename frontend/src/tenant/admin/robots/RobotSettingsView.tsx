// The robot settings view: the AI service status and its button, the attached robot with its
// actions, the AI modes, the session timeout and the hand-over rules.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { ROBOT_COUNTS, ROBOT_SWITCHES, type RobotSettings } from './robotRecords';

const COUNT_OF: Partial<Record<(typeof ROBOT_SWITCHES)[number], (typeof ROBOT_COUNTS)[number]>> = {
  useSensitiveWords: 'sensitiveWordsCount',
  useCumulativeMissCount: 'cumulativeMissCount',
  useContinuousMiss: 'continuousMissCount',
  useSameQuestion: 'sameQuestionCount',
  useSameResponse: 'sameResponseCount',
};
const TEXT_OF: Partial<Record<(typeof ROBOT_SWITCHES)[number], keyof RobotSettings['texts']>> = {
  useSensitiveWords: 'sensitiveWordsReplyText',
  useGreetingQuestion: 'greetingQuestionText',
  useHandOverText: 'handOverText',
  useHandOverTextReply: 'handOverTextReplyText',
};
const MODES = ['useRobotPriorityService', 'useAssistAI', 'useConsultAI'] as const;
const RULES = [
  'useSensitiveWords',
  'useSensitiveWordsWarning',
  'useGreetingQuestion',
  'useHandOverText',
  'useHandOverTextReply',
  'useCumulativeMissCount',
  'useContinuousMiss',
  'useSameQuestion',
  'useSameResponse',
] as const;

const STATUS_KEY = { Active: 'active', Inactive: 'inactive', Unopened: 'unopened' } as const;

export interface RobotSettingsViewProps {
  settings: RobotSettings;
  /** The attached robot's identity type, from the tenant's robot list (null while unknown). */
  identityType: string | null;
  busy: boolean;
  onOpenAi(): void;
  onSave(settings: RobotSettings): void;
  onConfigure(): void;
  onChange(): void;
  onPackages(): void;
  onUnbind(): void;
}

export function expireText(time: number | null): string {
  return time === null ? '--' : new Date(time).toLocaleString('zh-CN', { hour12: false });
}

export function RobotSettingsView(props: RobotSettingsViewProps) {
  const { t } = useTranslation('tenant');
  const [edited, setEdited] = useState(props.settings);
  const active = props.settings.aiServiceStatus === 'Active';
  const status = props.settings.aiServiceStatus;
  const toggle = (name: (typeof ROBOT_SWITCHES)[number]) => (
    <label key={name} className="flex items-center gap-2">
      <input
        type="checkbox"
        disabled={!active}
        checked={edited.switches[name]}
        onChange={(e) =>
          setEdited({ ...edited, switches: { ...edited.switches, [name]: e.target.checked } })
        }
      />
      {t(`adminRobots.switches.${name}`)}
    </label>
  );
  return (
    <div className="flex flex-col gap-3">
      <section aria-label={t('adminRobots.ai.title')}>
        <h3>{t('adminRobots.ai.title')}</h3>
        <p data-testid="ai-status">{t(`adminRobots.ai.${STATUS_KEY[status]}`)}</p>
        {!active && (
          <button type="button" disabled={props.busy} onClick={props.onOpenAi}>
            {status === 'Inactive' ? t('adminRobots.ai.resume') : t('adminRobots.ai.open')}
          </button>
        )}
        {!active && <p role="note">{t('adminRobots.ai.openFirst')}</p>}
      </section>
      <section aria-label={t('adminRobots.attached.title')}>
        <h3>{t('adminRobots.attached.title')}</h3>
        {props.settings.robotId ? (
          <>
            <p>{props.settings.robotName || '--'}</p>
            <p>
              {t('adminRobots.attached.robotId')}
              {props.settings.robotId}
            </p>
            <p>
              {t('adminRobots.attached.expire')}: {expireText(props.settings.expireTime)}
            </p>
            {props.identityType && (
              <p data-testid="attached-robot-type">
                {t('adminRobots.attached.type')}:{' '}
                {t(
                  `adminRobots.identity.${props.identityType === 'VirtualEmployee' ? 'employee' : 'persona'}`,
                )}
              </p>
            )}
            <div className="flex gap-2">
              <button type="button" onClick={props.onConfigure}>
                {t('adminRobots.attached.configure')}
              </button>
              <button type="button" onClick={props.onChange}>
                {t('adminRobots.attached.change')}
              </button>
              <button type="button" onClick={props.onPackages}>
                {t('adminRobots.attached.packages')}
              </button>
              <button type="button" disabled={props.busy} onClick={props.onUnbind}>
                {t('adminRobots.attached.unbind')}
              </button>
            </div>
          </>
        ) : (
          <button type="button" onClick={props.onChange}>
            {t('adminRobots.attached.choose')}
          </button>
        )}
      </section>
      <fieldset disabled={!active} className="flex flex-col gap-2">
        <legend>{t('adminRobots.modes')}</legend>
        {MODES.map(toggle)}
        <label className="flex items-center gap-2">
          {t('adminRobots.timeout')}
          <input
            inputMode="numeric"
            value={edited.robotTimeoutTime}
            onChange={(e) => {
              const digits = e.target.value.replace(/\D/g, '');
              setEdited({ ...edited, robotTimeoutTime: digits ? Number(digits) : '' });
            }}
          />
        </label>
        <h4>{t('adminRobots.rules')}</h4>
        {RULES.map((name) => {
          const count = COUNT_OF[name];
          const text = TEXT_OF[name];
          return (
            <div key={name} className="flex items-center gap-2">
              {toggle(name)}
              {count && (
                <input
                  type="number"
                  min={0}
                  max={100}
                  aria-label={t(`adminRobots.counts.${count}`)}
                  value={edited.counts[count]}
                  onChange={(e) => {
                    const value =
                      e.target.value === ''
                        ? ''
                        : Math.min(100, Math.max(0, Number(e.target.value)));
                    setEdited({ ...edited, counts: { ...edited.counts, [count]: value } });
                  }}
                />
              )}
              {text && (
                <input
                  aria-label={t(`adminRobots.texts.${text}`)}
                  value={edited.texts[text]}
                  onChange={(e) =>
                    setEdited({ ...edited, texts: { ...edited.texts, [text]: e.target.value } })
                  }
                />
              )}
            </div>
          );
        })}
        <button
          type="button"
          disabled={props.busy}
          onClick={() =>
            props.onSave({
              ...props.settings,
              switches: edited.switches,
              counts: edited.counts,
              texts: edited.texts,
              robotTimeoutTime: edited.robotTimeoutTime,
            })
          }
        >
          {t('adminRobots.save')}
        </button>
      </fieldset>
    </div>
  );
}
