// The broadcast form: its messages and their checks, the content list the server keeps, the
// audience and its estimate, the ordered submit checks, and the form read back from a record.
import type { BroadcastContentItem, BroadcastRecord } from './broadcastRecord';
import { localInputText, parseLocalInput } from './broadcastRecord';

export const MAX_MESSAGES = 5;
export const MAX_BUTTONS = 3;
export const TEMPLATE_IMAGE_MAX_BYTES = 10 * 1024 * 1024;
export const TEMPLATE_IMAGE_MAX_SIDE = 10000;
export const VIP_PLACEHOLDER_ID = '__fixed_vip_tag__';
export const VIP_COLOUR = '#f59e0b';
export const PRESET_CHANNEL = 'Preset';
const MINUTE = 60_000;

export type MessageType = 'text' | 'image' | 'file' | 'template';

export interface FormFile {
  fileId: string;
  url: string;
  previewUrl: string;
  name: string;
  size: number;
  mimeType: string;
  /** The picked file while it is not uploaded. */
  picked: File | null;
}

export interface ButtonAction {
  type: 'link' | 'leadReason';
  url: string;
  leadReasonId: string;
  leadReasonName: string;
}

export interface FormButton {
  id: string;
  text: string;
  action: ButtonAction;
}

export interface FormMessage {
  id: string;
  type: MessageType;
  text: string;
  file: FormFile | null;
  title: string;
  subtitle: string;
  image: FormFile | null;
  buttons: FormButton[];
}

export interface BroadcastForm {
  id?: string;
  name: string;
  remark: string;
  channel: string;
  labelIds: string[];
  matchLogic: 'AND' | 'OR';
  sendMode: 'immediate' | 'scheduled';
  scheduledAt: string;
  labelSearch: string;
  messages: FormMessage[];
}

const randomPart = () =>
  Array.from({ length: 8 }, () => Math.floor(Math.random() * 36).toString(36)).join('');

export const emptyMessage = (
  type: MessageType = 'text',
  id = `broadcast-message-${randomPart()}`,
): FormMessage => ({
  id,
  type,
  text: '',
  file: null,
  title: '',
  subtitle: '',
  image: null,
  buttons: [],
});

export const newButton = (): FormButton => ({
  id: `template-button-${randomPart()}`,
  text: '',
  action: { type: 'link', url: '', leadReasonId: '', leadReasonName: '' },
});

export const emptyBroadcastForm = (): BroadcastForm => ({
  name: '',
  remark: '',
  channel: PRESET_CHANNEL,
  labelIds: [],
  matchLogic: 'OR',
  sendMode: 'immediate',
  scheduledAt: '',
  labelSearch: '',
  messages: [emptyMessage()],
});

export const pickedFile = (file: File): FormFile => ({
  fileId: '',
  url: '',
  previewUrl: '',
  name: file.name,
  size: file.size,
  mimeType: file.type,
  picked: file,
});

/** The message list after removing one: never empty. */
export function messagesWithout(messages: readonly FormMessage[], id: string): FormMessage[] {
  const rest = messages.filter((message) => message.id !== id);
  return rest.length ? rest : [emptyMessage()];
}

export function isHttpLink(value: string): boolean {
  try {
    const url = new URL(value.trim());
    return url.protocol === 'http:' || url.protocol === 'https:';
  } catch {
    return false;
  }
}

const hasImage = (file: FormFile | null) =>
  !!file && !!(file.url || file.previewUrl || file.picked);

function buttonValid(button: FormButton): boolean {
  if (!button.text.trim()) return false;
  return button.action.type === 'link'
    ? isHttpLink(button.action.url)
    : !!button.action.leadReasonId;
}

export function messageValid(message: FormMessage): boolean {
  switch (message.type) {
    case 'text':
      return !!message.text.trim();
    case 'image':
      return hasImage(message.file);
    case 'file':
      return !!message.file && !!(message.file.name || message.file.url || message.file.picked);
    case 'template':
      return (
        !!message.title.trim() &&
        hasImage(message.image) &&
        message.buttons.length > 0 &&
        message.buttons.every(buttonValid)
      );
  }
}

/** The thumbnail address the server derives from an upload's address. */
export function thumbnailUrlOf(url: string): string {
  if (url.includes('/uploaded/')) return url.replace('/uploaded/', '/uploaded/thumb-');
  if (url.includes('/broadcast/')) return url.replace('/broadcast/', '/broadcast/thumb-');
  return url;
}

function mimeTypeOf(file: FormFile): string {
  if (file.mimeType) return file.mimeType;
  return /\.pdf$/i.test(file.name) ? 'application/pdf' : '';
}

function actionsOf(buttons: readonly FormButton[]) {
  return buttons
    .filter((button) => button.text.trim())
    .map((button) => {
      const label = button.text.trim();
      if (button.action.type === 'leadReason') {
        return {
          type: 'Postback',
          label,
          displayText: label,
          data: JSON.stringify({ event: 'InboundReason', sourceId: button.action.leadReasonId }),
        };
      }
      return { type: 'Url', label, url: button.action.url.trim() };
    });
}

function contentOfMessage(message: FormMessage): { type: string; content: object } | null {
  switch (message.type) {
    case 'text': {
      const text = message.text.trim();
      return text ? { type: 'Text', content: { text } } : null;
    }
    case 'image': {
      const file = message.file;
      if (!file || !(file.url || file.fileId)) return null;
      return {
        type: 'Image',
        content: {
          type: 'image',
          fileId: file.fileId,
          name: file.name || '未命名圖片',
          size: file.size || 0,
          url: file.url,
          thumbnailUrl: thumbnailUrlOf(file.url),
        },
      };
    }
    case 'file': {
      const file = message.file;
      if (!file || !(file.url || file.fileId)) return null;
      return {
        type: 'File',
        content: {
          type: 'file',
          fileId: file.fileId,
          name: file.name || '未命名附件',
          size: file.size || 0,
          mimeType: mimeTypeOf(file),
          url: file.url,
        },
      };
    }
    case 'template': {
      const actions = actionsOf(message.buttons);
      const image = message.image;
      if (!message.title.trim() && !image?.url && actions.length === 0) return null;
      return {
        type: 'Template',
        content: {
          type: 'Carousel',
          title: message.title.trim(),
          subTitle: message.subtitle.trim(),
          text: '',
          fileId: image?.fileId ?? '',
          imageUrl: image?.url ?? '',
          actions,
        },
      };
    }
  }
}

/** The content list: empty messages dropped, the rest numbered 1, 2, 3… in form order. */
export function broadcastContentOf(messages: readonly FormMessage[]): BroadcastContentItem[] {
  return messages
    .map(contentOfMessage)
    .filter((item): item is { type: string; content: object } => item !== null)
    .map((item, position) => ({
      index: position + 1,
      type: item.type,
      content: JSON.stringify(item.content),
    }));
}

export interface AudienceLabel {
  id: string;
  name: string;
  color: string;
  customerIds: string[];
  /** The number shown beside the label. */
  count: number;
}

export function estimateRecipients(
  labelIds: readonly string[],
  logic: 'AND' | 'OR',
  labels: readonly AudienceLabel[],
): number {
  const sets = labelIds.map(
    (id) => new Set(labels.find((label) => label.id === id)?.customerIds ?? []),
  );
  if (sets.length === 0) return 0;
  if (logic === 'OR') return new Set(sets.flatMap((set) => [...set])).size;
  const [first, ...others] = sets as [Set<string>, ...Set<string>[]];
  return [...first].filter((id) => others.every((set) => set.has(id))).length;
}

export const searchLabels = (labels: readonly AudienceLabel[], search: string) => {
  const wanted = search.trim().toLowerCase();
  return wanted ? labels.filter((label) => label.name.toLowerCase().includes(wanted)) : [...labels];
};

export type SubmitProblem =
  | 'nameRequired'
  | 'contentIncomplete'
  | 'labelRequired'
  | 'timeRequired'
  | 'timePast'
  | 'vipPending';

/** The first check a form fails, in the order the user is told. */
export function submitProblemOf(form: BroadcastForm, now: number): SubmitProblem | null {
  if (!form.name.trim()) return 'nameRequired';
  if (!form.messages.every(messageValid)) return 'contentIncomplete';
  if (form.labelIds.length === 0) return 'labelRequired';
  if (form.sendMode === 'scheduled') {
    const at = parseLocalInput(form.scheduledAt);
    if (at === null) return 'timeRequired';
    if (at < now) return 'timePast';
  }
  if (form.labelIds.includes(VIP_PLACEHOLDER_ID)) return 'vipPending';
  return null;
}

/** Scheduled sending keeps a time that is not past, else starts a minute from now. */
export function scheduledTimeFor(current: string, now: number): string {
  const at = parseLocalInput(current);
  if (at !== null && at >= now) return current;
  // The field holds whole minutes: the minute after now + 60 s, so that the time offered is still
  // ahead when the form is sent a minute later.
  return localInputText(Math.ceil((now + MINUTE) / MINUTE) * MINUTE);
}

export function broadcastRequestOf(form: BroadcastForm, serviceNumberId: string) {
  const channel = form.channel.trim();
  const at = form.sendMode === 'scheduled' ? parseLocalInput(form.scheduledAt) : null;
  return {
    serviceNumberId,
    name: form.name.trim(),
    remark: form.remark.trim(),
    labelIds: form.labelIds,
    matchLogic: form.matchLogic,
    ...(channel && channel !== PRESET_CHANNEL ? { channel } : {}),
    content: broadcastContentOf(form.messages),
    ...(at !== null ? { broadcastTime: at } : {}),
  };
}

type Json = Record<string, unknown>;
const text = (value: unknown) => (typeof value === 'string' ? value : '');
const first = (record: Json, keys: string[]) =>
  keys.map((key) => text(record[key])).find(Boolean) ?? '';

function parsedContent(content: string): Json {
  try {
    const parsed: unknown = JSON.parse(content);
    if (parsed && typeof parsed === 'object' && !Array.isArray(parsed)) return parsed as Json;
    return typeof parsed === 'string' ? { text: parsed } : {};
  } catch {
    return { text: content };
  }
}

function messageTypeOf(item: BroadcastContentItem, content: Json): MessageType {
  const type = item.type.toLowerCase();
  if (type === 'image' || type === 'file' || type === 'template') return type;
  const inner = text(content.type).toLowerCase();
  if (inner === 'carousel' || inner === 'template') return 'template';
  const mime = text(content.mimeType);
  if (mime.startsWith('image/')) return 'image';
  if (mime) return 'file';
  return 'text';
}

function sourceIdOf(data: unknown): string {
  if (data && typeof data === 'object') return text((data as Json).sourceId);
  if (typeof data !== 'string') return '';
  try {
    return sourceIdOf(JSON.parse(data) as unknown);
  } catch {
    return '';
  }
}

/** A saved button in either shape: the written Url/Postback one, or the actionType one. */
function buttonOf(raw: unknown, position: number, messageIndex: number): FormButton {
  const record = raw && typeof raw === 'object' ? (raw as Json) : {};
  const written = text(record.type).toLowerCase();
  const leadReason =
    written === 'postback' || text(record.actionType).toLowerCase() === 'leadreason';
  return {
    id: `template-button-${messageIndex}-${position}`,
    text: first(record, ['label', 'text', 'displayText']),
    action: leadReason
      ? {
          type: 'leadReason',
          url: '',
          leadReasonId: text(record.leadReasonId) || sourceIdOf(record.data),
          leadReasonName: text(record.leadReasonName),
        }
      : { type: 'link', url: first(record, ['url', 'link']), leadReasonId: '', leadReasonName: '' },
  };
}

const savedFile = (record: Json, urlKeys: string[], fallbackName: string): FormFile => {
  const url = first(record, urlKeys);
  return {
    fileId: text(record.fileId),
    url,
    previewUrl: url,
    name: first(record, ['fileName', 'name']) || fallbackName,
    size: Number(record.size) || 0,
    mimeType: text(record.mimeType),
    picked: null,
  };
};

export function formMessagesOf(content: readonly BroadcastContentItem[]): FormMessage[] {
  const messages = [...content]
    .sort((a, b) => a.index - b.index)
    .map((item, position) => {
      const record = parsedContent(item.content);
      const type = messageTypeOf(item, record);
      const message = emptyMessage(type, `broadcast-message-${position + 1}`);
      if (type === 'text') message.text = first(record, ['text', 'content']);
      if (type === 'image' || type === 'file')
        message.file = savedFile(record, ['fileUrl', 'url'], '');
      if (type === 'template') {
        message.title = text(record.title);
        message.subtitle = first(record, ['subTitle', 'subtitle']);
        const image = savedFile(record, ['imageUrl', 'thumbnailUrl', 'fileUrl'], '');
        message.image = image.url ? image : null;
        const actions = Array.isArray(record.actions) ? record.actions : [];
        message.buttons = actions
          .slice(0, MAX_BUTTONS)
          .map((action, index) => buttonOf(action, index, position + 1));
      }
      return message;
    });
  return messages.length ? messages.slice(0, MAX_MESSAGES) : [emptyMessage()];
}

/** The edit form of a saved broadcast; a time already past moves to a minute from now. */
export function formOfRecord(record: BroadcastRecord, now: number): BroadcastForm {
  const scheduled = record.broadcastTime > 0;
  return {
    id: record.id,
    name: record.name,
    remark: record.remark,
    channel: record.channel || PRESET_CHANNEL,
    labelIds: [...record.labelIds],
    matchLogic: record.matchLogic,
    sendMode: scheduled ? 'scheduled' : 'immediate',
    scheduledAt: scheduled ? scheduledTimeFor(localInputText(record.broadcastTime), now) : '',
    labelSearch: '',
    messages: formMessagesOf(record.content),
  };
}
