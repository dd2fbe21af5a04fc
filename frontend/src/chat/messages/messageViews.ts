// Per-member views of a message and the service identity an agent speaks for.
import type { ChatMessage, MessageTemplate } from '../chatTypes';
import {
  isRecord,
  nonBlank,
  parseObject,
  readStructuredContent,
  type ContentContext,
} from '../messageContent';

type Raw = Record<string, unknown>;

export type Translate = (key: string, fallback: string) => string;

function viewsOf(content: Raw): Raw[] {
  const data = parseObject(content.data);
  const views = content.displayViews ?? data?.displayViews;
  return Array.isArray(views) ? views.filter(isRecord) : [];
}

/**
 * The message as the room's service number sees it: a view limited to members that include the
 * service number replaces its text or its card. Messages without such a view are returned as is.
 */
export function applyDisplayView(
  message: ChatMessage,
  serviceNumberId: string | undefined,
  translate?: Translate,
): ChatMessage {
  const content = message.structuredContent;
  if (!content || !serviceNumberId) return message;
  const view = viewsOf(content).find(
    (entry) =>
      entry.visibilityType === 'IncludeMembers' &&
      Array.isArray(entry.memberIds) &&
      entry.memberIds.includes(serviceNumberId),
  );
  if (!view) return message;
  const viewContent = parseObject(view.content) ?? {};
  const kind = typeof view.messageType === 'string' ? view.messageType.toLowerCase() : '';
  if (kind === 'text') {
    const text = typeof viewContent.text === 'string' ? viewContent.text : '';
    const key = nonBlank(viewContent.i18nKey) ?? nonBlank(content.i18nKey);
    const shown = key && translate ? translate(key, text) : text;
    return { ...message, type: 'text', text: shown, template: undefined, event: undefined };
  }
  if (kind === 'template') {
    const read = readStructuredContent(viewContent);
    const template: MessageTemplate | undefined = read?.template;
    if (template)
      return { ...message, type: 'template', text: template.title, template, event: undefined };
  }
  return message;
}

function identityName(tag: unknown): string | undefined {
  const parsed = parseObject(tag);
  if (!parsed) return undefined;
  if (parsed.type === 'ServiceIdentity') return nonBlank(parsed.name)?.trim();
  const nested = parseObject(parsed.ServiceIdentity) ?? parseObject(parsed.serviceIdentity);
  return nested ? nonBlank(nested.name)?.trim() : undefined;
}

/** The name of the service identity a message was sent as: from its tag, content or metadata. */
export function serviceIdentityOf(message: ChatMessage): string | undefined {
  const content = message.structuredContent;
  const metadata = content ? parseObject(content.metadata) : null;
  return (
    identityName(message.senderIdentityContent) ??
    identityName(content?.tag) ??
    identityName(metadata?.tag)
  );
}

/**
 * Events and cards read again for the viewer: names from the room's members and the employee
 * directory, card actions limited to some employees.
 */
export function rereadForViewer(message: ChatMessage, ctx: ContentContext): ChatMessage {
  const content = message.structuredContent;
  if (!content || (message.type !== 'event' && message.type !== 'template')) return message;
  const read = readStructuredContent(content, {
    ...ctx,
    senderId: message.senderId,
    senderName: message.senderName,
    sourceType: message.sourceType,
  });
  if (read?.kind === 'event' && message.type === 'event' && read.event)
    return { ...message, text: read.text, event: read.event };
  if (read?.kind === 'template' && message.type === 'template' && read.template)
    return { ...message, text: read.text, template: read.template };
  return message;
}
