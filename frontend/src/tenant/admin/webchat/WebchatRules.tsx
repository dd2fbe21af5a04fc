// The proactive monitoring rules: each with its trigger summary; a rule saved or deleted sorts
// the list by priority and saves the settings at once.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { messageOf } from '../adminUi';
import { TextField } from '../formParts';
import {
  newRule,
  ruleIsValid,
  rulesAfter,
  ruleSummary,
  type MonitorRule,
  type RuleSummaryPart,
} from './webchatSettings';
import { WEBCHAT_TEXTS } from './webchatStore';

function SummaryLine({ part }: { part: RuleSummaryPart }) {
  const { t } = useTranslation('tenant');
  switch (part.kind) {
    case 'pageMatch':
      return (
        <li>
          {t('adminWebchat.rules.summary.pageMatch', {
            matchType: part.matchType ? t(`adminWebchat.rules.matchTypes.${part.matchType}`) : '',
            keyword: part.keyword,
          })}
        </li>
      );
    case 'dwell':
      return <li>{t('adminWebchat.rules.summary.dwell', { seconds: part.seconds })}</li>;
    case 'scroll':
      return <li>{t('adminWebchat.rules.summary.scroll', { percent: part.percent })}</li>;
    default:
      return <li>{t('adminWebchat.rules.summary.none')}</li>;
  }
}

function RuleForm(props: {
  initial: MonitorRule;
  onSave(rule: MonitorRule): Promise<void>;
  onCancel(): void;
}) {
  const { t } = useTranslation('tenant');
  const [rule, setRule] = useState(props.initial);
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<MonitorRule>) => setRule({ ...rule, ...patch });
  const label = (key: string) => t(`adminWebchat.rules.fields.${key}`);
  const check = (key: 'enabled' | 'pageMatchEnabled' | 'dwellEnabled' | 'scrollEnabled') => (
    <label className="flex items-center gap-2">
      <input
        type="checkbox"
        checked={rule[key]}
        onChange={(e) => set({ [key]: e.target.checked })}
      />
      {label(key)}
    </label>
  );
  const number = (key: 'dwellSeconds' | 'scrollPercent' | 'priority') => (
    <label className="flex flex-col gap-1">
      {label(key)}
      <input
        type="number"
        className="rounded border px-2 py-1"
        value={rule[key]}
        onChange={(e) => set({ [key]: Number(e.target.value) })}
      />
    </label>
  );
  return (
    <form
      aria-label={t('adminWebchat.rules.formTitle')}
      className="flex flex-col gap-2 rounded border p-3"
      onSubmit={(e) => {
        e.preventDefault();
        setSaving(true);
        props.onSave(rule).finally(() => setSaving(false));
      }}
    >
      <TextField label={label('name')} value={rule.name} onChange={(next) => set({ name: next })} />
      {check('enabled')}
      {check('pageMatchEnabled')}
      {rule.pageMatchEnabled && (
        <>
          <label className="flex flex-col gap-1">
            {label('pageMatchType')}
            <select
              value={rule.pageMatchType}
              onChange={(e) =>
                set({ pageMatchType: e.target.value as MonitorRule['pageMatchType'] })
              }
            >
              <option value="url">{t('adminWebchat.rules.matchTypes.url')}</option>
              <option value="title">{t('adminWebchat.rules.matchTypes.title')}</option>
            </select>
          </label>
          <TextField
            label={label('pageMatchKeyword')}
            value={rule.pageMatchKeyword}
            onChange={(next) => set({ pageMatchKeyword: next })}
          />
        </>
      )}
      {check('dwellEnabled')}
      {rule.dwellEnabled && number('dwellSeconds')}
      {check('scrollEnabled')}
      {rule.scrollEnabled && number('scrollPercent')}
      <TextField
        label={label('content')}
        value={rule.content}
        multiline
        onChange={(next) => set({ content: next })}
      />
      <label className="flex flex-col gap-1">
        {label('buttonAnim')}
        <select
          value={rule.buttonAnim}
          onChange={(e) => set({ buttonAnim: e.target.value as MonitorRule['buttonAnim'] })}
        >
          {(['none', 'pulse', 'bounce'] as const).map((animation) => (
            <option key={animation} value={animation}>
              {t(`adminWebchat.animations.${animation}`)}
            </option>
          ))}
        </select>
      </label>
      {number('priority')}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={props.onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="submit" disabled={!ruleIsValid(rule) || saving}>
          {t('adminWebchat.rules.save')}
        </button>
      </div>
    </form>
  );
}

export function WebchatRules(props: {
  rules: MonitorRule[];
  onSave(rules: MonitorRule[]): Promise<void>;
}) {
  const { t } = useTranslation('tenant');
  const [editing, setEditing] = useState<{ index?: number; rule: MonitorRule } | null>(null);
  const write = async (rules: MonitorRule[]) => {
    try {
      await props.onSave(rules);
      toast.success(t('adminWebchat.saved'));
      return true;
    } catch (error) {
      toast.error(messageOf(error, WEBCHAT_TEXTS.saveFailed));
      return false;
    }
  };
  return (
    <div className="flex flex-col gap-2">
      {props.rules.length === 0 && <p>{t('adminWebchat.rules.empty')}</p>}
      <ul className="flex flex-col gap-2">
        {props.rules.map((rule, index) => (
          <li key={`${index}-${rule.name}`} className="rounded border p-2">
            <div className="flex items-center justify-between">
              <strong>{rule.name}</strong>
              <span>{rule.enabled ? t('adminWebchat.rules.on') : t('adminWebchat.rules.off')}</span>
            </div>
            <ul className="text-xs text-gray-600">
              {ruleSummary(rule).map((part) => (
                <SummaryLine key={part.kind} part={part} />
              ))}
            </ul>
            <p className="whitespace-pre-wrap text-xs">{rule.content}</p>
            <div className="flex gap-2">
              <button type="button" onClick={() => setEditing({ index, rule })}>
                {t('adminWebchat.rules.edit', { name: rule.name })}
              </button>
              <button
                type="button"
                onClick={() => void write(rulesAfter(props.rules, { remove: index }))}
              >
                {t('adminWebchat.rules.delete', { name: rule.name })}
              </button>
            </div>
          </li>
        ))}
      </ul>
      {editing ? (
        <RuleForm
          initial={editing.rule}
          onCancel={() => setEditing(null)}
          onSave={async (rule) => {
            if (await write(rulesAfter(props.rules, { save: rule, index: editing.index })))
              setEditing(null);
          }}
        />
      ) : (
        <button
          type="button"
          className="self-start"
          onClick={() => setEditing({ rule: newRule() })}
        >
          {t('adminWebchat.rules.add')}
        </button>
      )}
    </div>
  );
}
