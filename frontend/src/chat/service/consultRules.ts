// The messages of an AI consult: the loaded entries (mine are not the robot's) and the robot's
// replies from notices, each with its default id and sender name.
import { isRecord } from '../messageContent';
import type { AiMessage } from './aiRules';

export const CONSULT_ME = '我';
export const CONSULT_AI = 'AI 諮詢';

const textOf = (value: unknown): string =>
  typeof value === 'string'
    ? value
    : isRecord(value) && typeof value.text === 'string'
      ? value.text
      : '';
const idOf = (value: unknown) =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;
const timeOf = (value: unknown) =>
  typeof value === 'number' && Number.isFinite(value) ? value : Number(value) || 0;

function messageOf(raw: Record<string, unknown>, id: string, mine: boolean): AiMessage {
  return {
    id,
    content: textOf(raw.content),
    timestamp: timeOf(raw.sendTime),
    isAI: !mine,
    senderName: idOf(raw.senderName) ?? (mine ? CONSULT_ME : CONSULT_AI),
  };
}

/** A loaded entry; null without id. */
export function consultMessageOf(raw: unknown, myIds: ReadonlySet<string>): AiMessage | null {
  if (!isRecord(raw)) return null;
  const id = idOf(raw.id);
  if (!id) return null;
  return messageOf(raw, id, myIds.has(idOf(raw.senderId) ?? ''));
}

/** The reply a notice carries; without id it is named by the time it came. */
export function consultNoticeMessageOf(
  content: Record<string, unknown>,
  now: number,
  myIds: ReadonlySet<string>,
): AiMessage {
  const id = idOf(content.id) ?? `consult-${now}`;
  const message = messageOf(content, id, myIds.has(idOf(content.senderId) ?? ''));
  return message.timestamp ? message : { ...message, timestamp: now };
}
