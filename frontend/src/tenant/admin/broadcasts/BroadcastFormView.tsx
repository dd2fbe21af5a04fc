// The broadcast form: name, remark, channel, labels with their estimate, timing and up to five
// messages. A new broadcast is confirmed before it is saved; files are uploaded first, all at
// once, and a failure keeps the form as it is.
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { SmallDialog } from '@/ui/SmallDialog';
import { messageOf } from '../adminUi';
import { TextField } from '../formParts';
import { MessageEditor } from './MessageEditor';
import { withVipId } from './broadcastAudience';
import {
  emptyMessage,
  estimateRecipients,
  MAX_MESSAGES,
  messagesWithout,
  messageValid,
  PRESET_CHANNEL,
  scheduledTimeFor,
  searchLabels,
  submitProblemOf,
  type AudienceLabel,
  type BroadcastForm,
} from './broadcastForm';
import {
  localInputText,
  minuteText,
  parseLocalInput,
  type BroadcastRecord,
} from './broadcastRecord';
import { BROADCAST_TEXTS, saveBroadcast, uploadPendingFiles } from './broadcastStore';

const CHANNELS = [PRESET_CHANNEL, 'Line', 'Facebook', 'Instagram'] as const;

export function BroadcastFormView(props: {
  initial: BroadcastForm;
  labels: AudienceLabel[];
  /** The VIP label's id once known: the form's VIP placeholder then stands for it. */
  vipLabelId: string | null;
  serviceNumberId: string;
  onSaved(record: BroadcastRecord, created: boolean): void;
  onCancel(): void;
}) {
  const { t } = useTranslation('tenant');
  const [form, setFormState] = useState(props.initial);
  const latest = useRef(form);
  const setForm = (next: BroadcastForm) => {
    latest.current = next;
    setFormState(next);
  };
  const [uploading, setUploading] = useState<ReadonlySet<string>>(new Set());
  const [confirming, setConfirming] = useState(false);
  const [saving, setSaving] = useState(false);
  const set = (patch: Partial<BroadcastForm>) => setForm({ ...latest.current, ...patch });
  useEffect(() => {
    const labelIds = withVipId(latest.current.labelIds, props.vipLabelId);
    if (labelIds.some((id, i) => id !== latest.current.labelIds[i]))
      setForm({ ...latest.current, labelIds });
  }, [props.vipLabelId]);
  const estimate = estimateRecipients(form.labelIds, form.matchLogic, props.labels);
  const now = Date.now();
  const editing = !!form.id;
  const canSubmit =
    !!form.name.trim() &&
    form.messages.every(messageValid) &&
    form.labelIds.length > 0 &&
    (form.sendMode === 'immediate' || (parseLocalInput(form.scheduledAt) ?? -1) >= now) &&
    uploading.size === 0 &&
    !saving;

  const save = async () => {
    setConfirming(false);
    setSaving(true);
    try {
      await uploadPendingFiles(
        latest.current.messages,
        (id, busy) =>
          setUploading((current) => {
            const next = new Set(current);
            if (busy) next.add(id);
            else next.delete(id);
            return next;
          }),
        (id, slot, file) =>
          set({
            messages: latest.current.messages.map((message) =>
              message.id === id ? { ...message, [slot]: file } : message,
            ),
          }),
      );
      const record = await saveBroadcast(latest.current, props.serviceNumberId);
      toast.success(t(editing ? 'adminBroadcast.form.updated' : 'adminBroadcast.form.created'));
      props.onSaved(record, !editing);
    } catch (error) {
      toast.error(messageOf(error, BROADCAST_TEXTS.saveFailed));
    } finally {
      setSaving(false);
    }
  };
  const submit = () => {
    const problem = submitProblemOf(latest.current, Date.now());
    if (problem) {
      toast.error(t(`adminBroadcast.form.problems.${problem}`));
      return;
    }
    if (editing) void save();
    else setConfirming(true);
  };
  const chosen = props.labels.filter((label) => form.labelIds.includes(label.id));
  const sendTime =
    form.sendMode === 'immediate'
      ? t('adminBroadcast.form.sendNow')
      : minuteText(parseLocalInput(form.scheduledAt) ?? now);

  return (
    <form
      aria-label={t(editing ? 'adminBroadcast.form.editTitle' : 'adminBroadcast.form.createTitle')}
      className="flex flex-col gap-3"
      onSubmit={(e) => {
        e.preventDefault();
        submit();
      }}
    >
      <TextField
        label={t('adminBroadcast.form.name')}
        value={form.name}
        onChange={(next) => set({ name: next })}
      />
      <TextField
        label={t('adminBroadcast.form.remark')}
        value={form.remark}
        onChange={(next) => set({ remark: next })}
      />
      <label className="flex flex-col gap-1">
        {t('adminBroadcast.form.channel')}
        <select value={form.channel} onChange={(e) => set({ channel: e.target.value })}>
          {CHANNELS.map((channel) => (
            <option key={channel} value={channel}>
              {channel === PRESET_CHANNEL ? t('adminBroadcast.form.presetChannel') : channel}
            </option>
          ))}
          <option value="Tivra" disabled>
            {t('adminBroadcast.form.tivraChannel')}
          </option>
        </select>
      </label>
      <fieldset className="flex flex-col gap-1">
        <legend>{t('adminBroadcast.form.labels')}</legend>
        <input
          aria-label={t('adminBroadcast.form.labelSearch')}
          placeholder={t('adminBroadcast.form.labelSearch')}
          className="rounded border px-2 py-1"
          value={form.labelSearch}
          onChange={(e) => set({ labelSearch: e.target.value })}
        />
        <div className="flex flex-wrap gap-2">
          {searchLabels(props.labels, form.labelSearch).map((label) => (
            <label key={label.id} className="flex items-center gap-1">
              <input
                type="checkbox"
                checked={form.labelIds.includes(label.id)}
                onChange={(e) =>
                  set({
                    labelIds: e.target.checked
                      ? [...form.labelIds, label.id]
                      : form.labelIds.filter((id) => id !== label.id),
                  })
                }
              />
              <span style={{ color: label.color }}>{label.name}</span>
              <span className="text-xs text-gray-500">{label.count}</span>
            </label>
          ))}
        </div>
        <div className="flex gap-3">
          {(['OR', 'AND'] as const).map((logic) => (
            <label key={logic} className="flex items-center gap-1">
              <input
                type="radio"
                checked={form.matchLogic === logic}
                onChange={() => set({ matchLogic: logic })}
              />
              {t(`adminBroadcast.form.logic.${logic}`)}
            </label>
          ))}
        </div>
        <p data-testid="broadcast-estimate">
          {t('adminBroadcast.form.estimate', { count: estimate })}
        </p>
      </fieldset>
      <fieldset className="flex flex-col gap-1">
        <legend>{t('adminBroadcast.form.timing')}</legend>
        <label className="flex items-center gap-1">
          <input
            type="radio"
            checked={form.sendMode === 'immediate'}
            onChange={() => set({ sendMode: 'immediate' })}
          />
          {t('adminBroadcast.form.sendNow')}
        </label>
        <label className="flex items-center gap-1">
          <input
            type="radio"
            checked={form.sendMode === 'scheduled'}
            onChange={() =>
              set({
                sendMode: 'scheduled',
                scheduledAt: scheduledTimeFor(form.scheduledAt, Date.now()),
              })
            }
          />
          {t('adminBroadcast.form.scheduled')}
        </label>
        {form.sendMode === 'scheduled' && (
          <input
            type="datetime-local"
            aria-label={t('adminBroadcast.form.scheduledAt')}
            min={localInputText(now + 60_000)}
            value={form.scheduledAt}
            onChange={(e) => set({ scheduledAt: e.target.value })}
          />
        )}
      </fieldset>
      {form.messages.map((message, position) => (
        <MessageEditor
          key={message.id}
          message={message}
          position={position}
          uploading={uploading.has(message.id)}
          serviceNumberId={props.serviceNumberId}
          onChange={(next) =>
            set({ messages: latest.current.messages.map((m) => (m.id === next.id ? next : m)) })
          }
          onRemove={() => set({ messages: messagesWithout(latest.current.messages, message.id) })}
        />
      ))}
      {form.messages.length < MAX_MESSAGES && (
        <button
          type="button"
          className="self-start"
          onClick={() => set({ messages: [...form.messages, emptyMessage()] })}
        >
          {t('adminBroadcast.form.addMessage')}
        </button>
      )}
      <div className="flex justify-end gap-2">
        <button type="button" onClick={props.onCancel}>
          {t('admin.home.cancel')}
        </button>
        <button type="submit" disabled={!canSubmit}>
          {t(editing ? 'adminBroadcast.form.saveEdit' : 'adminBroadcast.form.submit')}
        </button>
      </div>
      <SmallDialog
        open={confirming}
        title={t(
          form.sendMode === 'immediate'
            ? 'adminBroadcast.confirm.nowTitle'
            : 'adminBroadcast.confirm.scheduledTitle',
        )}
        onClose={() => setConfirming(false)}
      >
        <ul className="flex flex-wrap gap-2 text-sm">
          {chosen.map((label) => (
            <li key={label.id}>{label.name}</li>
          ))}
        </ul>
        <p>{t('adminBroadcast.confirm.count', { count: estimate })}</p>
        <p>{sendTime}</p>
        <div className="flex justify-end gap-2">
          <button type="button" onClick={() => setConfirming(false)}>
            {t('admin.home.cancel')}
          </button>
          <button type="button" onClick={() => void save()}>
            {t(
              form.sendMode === 'immediate'
                ? 'adminBroadcast.confirm.sendNow'
                : 'adminBroadcast.confirm.schedule',
            )}
          </button>
        </div>
      </SmallDialog>
    </form>
  );
}
