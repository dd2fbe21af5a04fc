// One message of a broadcast form: text, an image, a file, or a template with its image, title,
// subtitle and up to three buttons. A template image is checked for size and dimensions when
// picked; images and files are taken as picked.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { TextField } from '../formParts';
import { ButtonActionDialog } from './ButtonActionDialog';
import {
  MAX_BUTTONS,
  newButton,
  pickedFile,
  TEMPLATE_IMAGE_MAX_BYTES,
  TEMPLATE_IMAGE_MAX_SIDE,
  type FormButton,
  type FormFile,
  type FormMessage,
  type MessageType,
} from './broadcastForm';
import { measureImage } from './broadcastStore';

const MESSAGE_TYPES: MessageType[] = ['text', 'image', 'file', 'template'];

/** The problem of a picked template image, as its text key; null when it may be used. */
export async function templateImageProblem(file: File): Promise<string | null> {
  if (file.size > TEMPLATE_IMAGE_MAX_BYTES) return 'adminBroadcast.template.tooLarge';
  const { width, height } = await measureImage(file);
  if (width === null || height === null) return 'adminBroadcast.template.unreadable';
  if (width > TEMPLATE_IMAGE_MAX_SIDE || height > TEMPLATE_IMAGE_MAX_SIDE)
    return 'adminBroadcast.template.tooWide';
  return null;
}

function FileSlot(props: {
  label: string;
  accept?: string;
  file: FormFile | null;
  onPick(file: File): void;
}) {
  return (
    <label className="flex flex-col gap-1">
      {props.label}
      <input
        type="file"
        accept={props.accept}
        onChange={(e) => {
          const file = e.target.files?.[0];
          if (file) props.onPick(file);
          e.target.value = '';
        }}
      />
      {props.file && <span className="text-xs">{props.file.name || props.file.url}</span>}
    </label>
  );
}

export function MessageEditor(props: {
  message: FormMessage;
  position: number;
  uploading: boolean;
  serviceNumberId: string;
  onChange(message: FormMessage): void;
  onRemove(): void;
}) {
  const { t } = useTranslation('tenant');
  const { message } = props;
  const [actionFor, setActionFor] = useState<number | null>(null);
  const set = (patch: Partial<FormMessage>) => props.onChange({ ...message, ...patch });
  const setButton = (index: number, patch: Partial<FormButton>) =>
    set({
      buttons: message.buttons.map((button, i) => (i === index ? { ...button, ...patch } : button)),
    });
  const pickTemplateImage = async (file: File) => {
    const problem = await templateImageProblem(file);
    if (problem) {
      toast.error(t(problem));
      return;
    }
    set({ image: pickedFile(file) });
  };
  return (
    <fieldset
      aria-label={t('adminBroadcast.message.title', { index: props.position + 1 })}
      className="flex flex-col gap-2 rounded border p-2"
    >
      <div className="flex items-center gap-2">
        <select
          aria-label={t('adminBroadcast.message.type')}
          value={message.type}
          onChange={(e) => set({ type: e.target.value as MessageType })}
        >
          {MESSAGE_TYPES.map((type) => (
            <option key={type} value={type}>
              {t(`adminBroadcast.message.types.${type}`)}
            </option>
          ))}
        </select>
        {props.uploading && <span role="status">{t('adminBroadcast.message.uploading')}</span>}
        <button type="button" className="ml-auto" onClick={props.onRemove}>
          {t('adminBroadcast.message.remove')}
        </button>
      </div>
      {message.type === 'text' && (
        <textarea
          aria-label={t('adminBroadcast.message.text')}
          className="rounded border px-2 py-1"
          value={message.text}
          onChange={(e) => set({ text: e.target.value })}
        />
      )}
      {message.type === 'image' && (
        <FileSlot
          label={t('adminBroadcast.message.image')}
          accept="image/*"
          file={message.file}
          onPick={(file) => set({ file: pickedFile(file) })}
        />
      )}
      {message.type === 'file' && (
        <FileSlot
          label={t('adminBroadcast.message.file')}
          file={message.file}
          onPick={(file) => set({ file: pickedFile(file) })}
        />
      )}
      {message.type === 'template' && (
        <>
          <FileSlot
            label={t('adminBroadcast.template.image')}
            accept="image/*"
            file={message.image}
            onPick={(file) => void pickTemplateImage(file)}
          />
          <TextField
            label={t('adminBroadcast.template.title')}
            value={message.title}
            onChange={(next) => set({ title: next })}
          />
          <TextField
            label={t('adminBroadcast.template.subtitle')}
            value={message.subtitle}
            onChange={(next) => set({ subtitle: next })}
          />
          {message.buttons.map((button, index) => (
            <div key={button.id} className="flex items-center gap-2">
              <input
                aria-label={t('adminBroadcast.template.buttonText', { index: index + 1 })}
                className="flex-1 rounded border px-2 py-1"
                value={button.text}
                onChange={(e) => setButton(index, { text: e.target.value })}
              />
              <button type="button" onClick={() => setActionFor(index)}>
                {button.action.type === 'leadReason'
                  ? t('adminBroadcast.template.reasonAction', {
                      name: button.action.leadReasonName || button.action.leadReasonId,
                    })
                  : button.action.url || t('adminBroadcast.template.setAction')}
              </button>
              <button
                type="button"
                onClick={() => set({ buttons: message.buttons.filter((_, i) => i !== index) })}
              >
                {t('adminBroadcast.template.removeButton')}
              </button>
            </div>
          ))}
          {message.buttons.length < MAX_BUTTONS && (
            <button
              type="button"
              className="self-start"
              onClick={() => set({ buttons: [...message.buttons, newButton()] })}
            >
              {t('adminBroadcast.template.addButton')}
            </button>
          )}
        </>
      )}
      {actionFor !== null && message.buttons[actionFor] && (
        <ButtonActionDialog
          index={actionFor}
          action={message.buttons[actionFor].action}
          serviceNumberId={props.serviceNumberId}
          onClose={() => setActionFor(null)}
          onApply={(action) => {
            setButton(actionFor, { action });
            setActionFor(null);
          }}
        />
      )}
    </fieldset>
  );
}
