// The attached robot's role prompt: persona, background, tone, content size and its texts.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { PROMPT_OPTIONS, type PromptConfig } from './robotRecords';

const TEXTS = ['greetingText', 'thanksText', 'noAnswerText', 'answerStyle'] as const;

export function RobotPrompt(props: {
  config: PromptConfig;
  busy: boolean;
  onSave(config: PromptConfig): void;
}) {
  const { t } = useTranslation('tenant');
  const [edited, setEdited] = useState(props.config);
  const select = (name: keyof typeof PROMPT_OPTIONS) => (
    <label key={name} className="flex items-center gap-2">
      {t(`adminRobots.prompt.${name}`)}
      <select
        value={edited[name]}
        onChange={(e) => setEdited({ ...edited, [name]: e.target.value })}
      >
        {PROMPT_OPTIONS[name].map((value) => (
          <option key={value} value={value}>
            {t(`adminRobots.prompt.options.${name}.${value}`)}
          </option>
        ))}
      </select>
    </label>
  );
  return (
    <section aria-label={t('adminRobots.prompt.title')} className="flex flex-col gap-2">
      <h4>{t('adminRobots.prompt.title')}</h4>
      {(Object.keys(PROMPT_OPTIONS) as (keyof typeof PROMPT_OPTIONS)[]).map(select)}
      {TEXTS.map((name) => (
        <label key={name} className="flex flex-col gap-1">
          {t(`adminRobots.prompt.${name}`)}
          <textarea
            value={edited[name]}
            onChange={(e) => setEdited({ ...edited, [name]: e.target.value })}
          />
        </label>
      ))}
      {(['userLabel', 'serviceLabel'] as const).map((name) => (
        <label key={name} className="flex items-center gap-2">
          {t(`adminRobots.prompt.${name}`)}
          <input
            value={edited.domainTerms[name]}
            onChange={(e) =>
              setEdited({
                ...edited,
                domainTerms: { ...edited.domainTerms, [name]: e.target.value },
              })
            }
          />
        </label>
      ))}
      <button type="button" disabled={props.busy} onClick={() => props.onSave(edited)}>
        {t('adminRobots.prompt.save')}
      </button>
    </section>
  );
}
