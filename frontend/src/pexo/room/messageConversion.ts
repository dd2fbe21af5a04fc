// What a mini-app asks to send, as a message of the chat: text, an image or a template card.
import type { SendInput } from '@/chat/chatMappers';

export const TEMPLATE_INVALID = 'template message must be a valid JSON object string';
const TEMPLATE_DEFAULT_TITLE = '模板消息';
const IMAGE_TEXT = '[图片]';

export type Converted = Omit<SendInput, 'roomId'>;

const isRecord = (value: unknown): value is Record<string, unknown> =>
  !!value && typeof value === 'object' && !Array.isArray(value);

const nonBlank = (value: unknown): string | undefined =>
  typeof value === 'string' && value.trim() ? value : undefined;

const firstText = (record: Record<string, unknown>, keys: readonly string[]) => {
  for (const key of keys) {
    const value = nonBlank(record[key]);
    if (value !== undefined) return value;
  }
  return undefined;
};

/** A record given as itself or as JSON text of one, else null. */
export function recordFrom(content: unknown): Record<string, unknown> | null {
  if (isRecord(content)) return content;
  if (typeof content !== 'string') return null;
  try {
    const parsed: unknown = JSON.parse(content);
    return isRecord(parsed) ? parsed : null;
  } catch {
    return null;
  }
}

/** The template card a record describes. */
export function templateOfRecord(record: Record<string, unknown>): Record<string, unknown> {
  const title = firstText(record, ['title', 'text', 'content']) ?? TEMPLATE_DEFAULT_TITLE;
  const subtitle = firstText(record, ['subtitle', 'subTitle', 'content', 'text']);
  const cover = nonBlank(record.imageUrl) ?? nonBlank(record.coverUrl);
  const template: Record<string, unknown> = {
    title,
    subtitle,
    subTitle: subtitle,
    description: nonBlank(record.description) ?? nonBlank(record.content),
    coverUrl: cover,
    imageUrl: cover,
  };
  if (record.orientation === 'vertical' || record.orientation === 'horizontal')
    template.orientation = record.orientation;
  const given = Array.isArray(record.actions) ? record.actions : [];
  template.actions = given.flatMap((action: unknown, index) => {
    if (!isRecord(action)) return [];
    const text = firstText(action, ['text', 'label', 'title']);
    if (text === undefined) return [];
    return [
      {
        id: nonBlank(action.id) ?? `action-${index}`,
        text,
        href: action.href,
        title: action.title,
        label: action.label,
        url: action.url,
        type: action.type,
        code: action.code,
        data: action.data,
      },
    ];
  });
  return template;
}

/** A template message input from a record. */
export function templateInput(record: Record<string, unknown>): Converted {
  const template = templateOfRecord(record);
  return {
    type: 'template',
    text: template.title as string,
    template,
    templateContent: template,
  };
}

/**
 * Converts a page's message to a send input; the error text when a template is not a record.
 */
export function convertPexoMessage(
  content: unknown,
  type: unknown,
): { input: Converted } | { error: string } {
  const kind = (typeof type === 'string' ? type : '').trim().toLowerCase() || 'text';
  if (kind === 'image') {
    const url = isRecord(content) ? nonBlank(content.url) : nonBlank(content);
    return {
      input: { type: 'image', text: IMAGE_TEXT, ...(url ? { attachment: { fileUrl: url } } : {}) },
    };
  }
  if (kind === 'template') {
    const record = recordFrom(content);
    return record ? { input: templateInput(record) } : { error: TEMPLATE_INVALID };
  }
  const text = typeof content === 'string' ? content : (JSON.stringify(content) ?? '');
  return { input: { type: 'text', text } };
}
