// Summaries of a message: the preview a room keeps of its last message, the room list's line
// read from it, and the reply preview.
import { MESSAGE_TYPES, type ChatMessage, type ChatRoom } from '../chatTypes';
import {
  isRecord,
  nonBlank,
  parseObject,
  readStructuredContent,
  type ContentContext,
} from '../messageContent';
import { atSegments } from '../chatMappers';
import { CALL_EVENTS } from './displayModel';
import { PREVIEW_TEXT_LIMIT, cappedText } from './textLimits';

type Raw = Record<string, unknown>;

/** The stored placeholders; the room list shows them in the user's language. */
export const PLACEHOLDERS = {
  image: '[圖片]',
  video: '[視頻]',
  voice: '[語音]',
  file: '[文件]',
  sticker: '[貼圖]',
  card: '[卡片]',
  location: '[位置]',
  call: '[語音通話]',
} as const;

export type PlaceholderKey = keyof typeof PLACEHOLDERS;
export type Placeholders = Record<PlaceholderKey, string>;

export const RETRACTED_TEXT = '已收回訊息';
const EVENT_WITHOUT_TEXT = '系統消息';

const withName = (placeholder: string, name: string | undefined) =>
  name && name.trim() ? `${placeholder} ${name}` : placeholder;

function locationText(message: ChatMessage): string {
  const location = message.location ?? {};
  return withName(
    PLACEHOLDERS.location,
    nonBlank(location.title) ?? nonBlank(location.address) ?? undefined,
  );
}

/** The display text of a message: media placeholders, card titles, event and plain texts. */
export function displayTextOf(message: ChatMessage): string {
  switch (message.type) {
    case 'image':
      return PLACEHOLDERS.image;
    case 'video':
      return PLACEHOLDERS.video;
    case 'voice':
      return PLACEHOLDERS.voice;
    case 'file':
      return withName(PLACEHOLDERS.file, message.attachment?.fileName);
    case 'sticker':
      return PLACEHOLDERS.sticker;
    case 'template':
      return withName(PLACEHOLDERS.card, message.template?.title);
    case 'location':
      return locationText(message);
    case 'event':
      return message.event?.text ?? message.text;
    default:
      return message.text;
  }
}

/** Kinds whose structured content alone tells the list what they are (a text, a card). */
const SELF_DESCRIBED: ReadonlySet<string> = new Set(['text', 'template', 'json', 'system']);

/** The content of a message the room list reads back: its structured content, or mentions. */
function contentOf(message: ChatMessage): unknown {
  if (message.structuredContent) return message.structuredContent;
  if (message.type === 'at' && message.mentions?.length)
    return { text: JSON.stringify(atSegments(message.text, message.mentions)) };
  return undefined;
}

/**
 * The preview a room keeps of its last message, the same whether the message came in, was sent,
 * loaded or recalled. Structured content is kept as its JSON text where it tells its kind (texts,
 * cards); a medium, sticker, location or mention, and a call or a server event, as the room lists'
 * own last-message record ({type, content, sourceType, sendTime, senderId, senderName}, events as
 * type "Event" with their name) so the list line reads the kind and the sender back; anything
 * else as its display text. An event without a text (other than a call's) is "系統消息".
 */
export function roomPreviewOf(message: ChatMessage): string {
  const eventName = message.type === 'event' ? message.event?.eventName : undefined;
  const call = CALL_EVENTS.has(eventName ?? '');
  if (message.type === 'event' && !call && !displayTextOf(message).trim())
    return EVENT_WITHOUT_TEXT;
  const content = contentOf(message);
  if (content !== undefined && SELF_DESCRIBED.has(message.type)) return JSON.stringify(content);
  if (call || content !== undefined) {
    return JSON.stringify({
      type: eventName ? 'Event' : message.type,
      ...(eventName ? { event: eventName } : {}),
      content: content ?? displayTextOf(message),
      sourceType: message.sourceType,
      sendTime: message.createdAt,
      senderId: message.senderId,
      senderName: message.senderName,
    });
  }
  return displayTextOf(message);
}

export interface PreviewLineContext extends ContentContext {
  placeholders: Placeholders;
  emptyText: string;
  ownIds: ReadonlySet<string>;
  room?: Pick<ChatRoom, 'secretaryName'>;
}

const PLACEHOLDER_PATTERN = new RegExp(
  `^(${Object.values(PLACEHOLDERS)
    .map((text) => text.replace(/[[\]]/g, '\\$&'))
    .join('|')})`,
);

/** A leading stored placeholder in the user's language. */
export function localizePlaceholder(text: string, placeholders: Placeholders): string {
  return text.replace(PLACEHOLDER_PATTERN, (found) => {
    const key = (Object.keys(PLACEHOLDERS) as PlaceholderKey[]).find(
      (k) => PLACEHOLDERS[k] === found,
    );
    return key ? placeholders[key] : found;
  });
}

const MEDIA_TYPES: Record<string, PlaceholderKey> = {
  image: 'image',
  video: 'video',
  voice: 'voice',
  audio: 'voice',
  file: 'file',
  sticker: 'sticker',
  location: 'location',
};

function mediaKeyOf(type: string, content: Raw): PlaceholderKey | undefined {
  if (MEDIA_TYPES[type]) return MEDIA_TYPES[type];
  if (type) return undefined;
  const mime = (nonBlank(content.mimeType) ?? '').toLowerCase();
  const url = nonBlank(content.url) ?? nonBlank(content.fileUrl) ?? nonBlank(content.thumbnailUrl);
  if (!url && !nonBlank(content.fileId)) return undefined;
  if (mime.startsWith('image/') || content.width !== undefined) return 'image';
  if (mime.startsWith('video/')) return 'video';
  if (mime.startsWith('audio/') || content.duration !== undefined) return 'voice';
  return 'file';
}

function atText(content: Raw, ctx: PreviewLineContext): string | undefined {
  const segments = parseArray(content.text);
  if (!segments) return undefined;
  return segments
    .filter(isRecord)
    .map((segment) => {
      const body = parseObject(segment.content);
      const text = typeof body?.text === 'string' ? body.text : '';
      if (segment.objectType === 'All') return `@All${text}`;
      const ids = Array.isArray(segment.userIds) ? segment.userIds : [];
      const names = ids
        .filter((id): id is string => typeof id === 'string')
        .map((id) => `@${ctx.nameOf?.(id) ?? id}`);
      return names.join('') + text;
    })
    .join('');
}

function parseArray(value: unknown): unknown[] | null {
  if (Array.isArray(value)) return value;
  if (typeof value !== 'string' || !value.trim().startsWith('[')) return null;
  try {
    const parsed: unknown = JSON.parse(value);
    return Array.isArray(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

interface Envelope {
  type: string;
  content: unknown;
  senderId?: string;
  senderName?: string;
  sourceType?: string;
  event?: string;
}

const SERVER_MESSAGE_TYPES: ReadonlySet<string> = new Set([...MESSAGE_TYPES, 'audio']);

function envelopeOf(stored: Raw): Envelope {
  const type = typeof stored.type === 'string' ? stored.type.toLowerCase() : '';
  const wrapped =
    stored.content !== undefined &&
    (stored.sendTime !== undefined ||
      stored.sourceType !== undefined ||
      SERVER_MESSAGE_TYPES.has(type));
  if (!wrapped) return { type: '', content: stored };
  return {
    type,
    content: stored.content,
    senderId: nonBlank(stored.senderId),
    senderName: nonBlank(stored.senderName),
    sourceType: nonBlank(stored.sourceType),
    event: nonBlank(stored.event),
  };
}

function lineOfEnvelope(envelope: Envelope, ctx: PreviewLineContext): string {
  const content = parseObject(envelope.content);
  const plain = typeof envelope.content === 'string' && !content ? envelope.content : undefined;
  const read = content
    ? readStructuredContent(content, {
        ...ctx,
        senderId: envelope.senderId,
        senderName: envelope.senderName,
        sourceType: envelope.sourceType,
      })
    : null;
  const eventName = envelope.event ?? read?.event?.eventName;
  if (eventName === 'CallCreate')
    return `${ctx.placeholders.call} ${read?.text || '發起了語音通話'}`;
  if (eventName === 'CallTimeout') return '通話未接聽';
  if (eventName === 'MessageRetract') {
    const own = envelope.senderId && ctx.ownIds.has(envelope.senderId);
    const name = own ? '我' : envelope.senderName;
    return name ? `${name}:${RETRACTED_TEXT}` : RETRACTED_TEXT;
  }
  if (eventName) return read?.text ?? plain ?? '';
  if (plain !== undefined) return localizePlaceholder(plain, ctx.placeholders);
  if (!content) return '';
  if (envelope.type === 'at') return atText(content, ctx) ?? read?.text ?? '';
  const media = mediaKeyOf(envelope.type, content);
  if (media === 'file')
    return withName(ctx.placeholders.file, nonBlank(content.name) ?? nonBlank(content.fileName));
  if (media === 'location')
    return withName(
      ctx.placeholders.location,
      nonBlank(content.title) ?? nonBlank(content.address),
    );
  if (media) return ctx.placeholders[media];
  if (read?.kind === 'template') return withName(ctx.placeholders.card, read.template?.title);
  return read?.text ?? '';
}

/** Whether a stored preview is a call's event: the room list marks such a row as a call record. */
export function isCallEventPreview(preview: string | undefined): boolean {
  const stored = preview ? parseObject(preview) : null;
  if (!stored) return false;
  const envelope = envelopeOf(stored);
  const content = parseObject(envelope.content);
  const eventName =
    envelope.event ?? (content ? readStructuredContent(content, {}) : null)?.event?.eventName;
  return CALL_EVENTS.has(eventName ?? '');
}

/** The room list's line for a stored preview. */
export function roomListLine(preview: string | undefined, ctx: PreviewLineContext): string {
  return cappedText(wholeListLine(preview, ctx), PREVIEW_TEXT_LIMIT).shown;
}

function wholeListLine(preview: string | undefined, ctx: PreviewLineContext): string {
  if (!preview || !preview.trim()) return ctx.emptyText;
  const stored = parseObject(preview);
  if (!stored) return localizePlaceholder(preview, ctx.placeholders);
  const envelope = envelopeOf(stored);
  const line = lineOfEnvelope(envelope, ctx);
  if (!line.trim()) return ctx.emptyText;
  const secretary = envelope.sourceType && /secretary/i.test(envelope.sourceType);
  const name = secretary ? (envelope.senderName ?? ctx.room?.secretaryName) : undefined;
  return name ? `${name}: ${line}` : line;
}

/** The reply preview of a quoted message (composer and bubble). */
export function replyPreviewOf(message: ChatMessage, placeholders: Placeholders): string {
  switch (message.type) {
    case 'template':
      return withName(placeholders.card, message.template?.title);
    case 'voice': {
      const seconds = message.attachment?.duration;
      return typeof seconds === 'number' && Number.isFinite(seconds)
        ? `${Math.round(seconds)}s`
        : placeholders.voice;
    }
    case 'file':
      return message.attachment?.fileName ?? placeholders.file;
    case 'image':
    case 'video':
    case 'sticker':
      return placeholders[message.type];
    case 'location':
      return withName(
        placeholders.location,
        nonBlank(message.location?.title) ?? nonBlank(message.location?.address),
      );
    default:
      return message.text;
  }
}

/** The texts of a reply summary's media kinds, in the user's language. */
export interface ReplySummaryTexts {
  image: string;
  video: string;
  voice: string;
  file: string;
  sticker: string;
  template: string;
  location: string;
  other: string;
}

/**
 * The summary of a replied message, as the reply panel and the list's quote show it: the text
 * of texts, system lines, events and recalls; "[圖片]", "[視頻]", "[貼圖]"; "[語音]" with the
 * rounded seconds and "s" when the duration is known; "[文件]" with the file name when known;
 * a card's title, else "[模板消息]"; "[位置]" with the title or address; else "[消息]".
 */
export function replySummaryOf(message: ChatMessage, texts: ReplySummaryTexts): string {
  switch (message.type) {
    case 'image':
      return texts.image;
    case 'video':
      return texts.video;
    case 'sticker':
      return texts.sticker;
    case 'voice': {
      const seconds = message.attachment?.duration;
      return typeof seconds === 'number' && Number.isFinite(seconds) && seconds >= 0
        ? `${texts.voice} ${Math.round(seconds)}s`
        : texts.voice;
    }
    case 'file':
      return withName(texts.file, message.attachment?.fileName);
    case 'template':
      return nonBlank(message.template?.title)?.trim() ?? texts.template;
    case 'location':
      return withName(
        texts.location,
        nonBlank(message.location?.title) ?? nonBlank(message.location?.address),
      );
    case 'event':
      return nonBlank(message.event?.text) ?? nonBlank(message.text) ?? texts.other;
    case 'text':
    case 'at':
    case 'system':
    case 'recall':
      return nonBlank(message.text) ?? texts.other;
    default:
      return texts.other;
  }
}
