// The AI suggestions of a service session: the entries of the list and of the notices, which
// notices belong to a room's session, and the list kept by id in time order.
import { isRecord } from '../messageContent';

export interface AiMessage {
  id: string;
  content: string;
  timestamp: number;
  isAI: boolean;
  senderName: string;
  senderAvatar?: string;
}

export const AI_SENDER = 'AI 建議';

const textOf = (value: unknown): string => {
  if (typeof value === 'string') {
    try {
      const parsed: unknown = JSON.parse(value);
      if (isRecord(parsed) && typeof parsed.text === 'string') return parsed.text;
    } catch {
      // plain text
    }
    return value;
  }
  return isRecord(value) && typeof value.text === 'string' ? value.text : '';
};
const idOf = (value: unknown) =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;
const timeOf = (value: unknown) => {
  const time = typeof value === 'string' && value.trim() ? Number(value) : value;
  return typeof time === 'number' && Number.isFinite(time) ? time : 0;
};

/** An entry of "AiAssistMessages"; the index names one without id. */
export function aiListMessageOf(raw: unknown, index: number): AiMessage | null {
  if (!isRecord(raw)) return null;
  return {
    id: idOf(raw.id) ?? `ai-assist-${index}`,
    content: textOf(raw.content),
    timestamp: timeOf(raw.sendTime),
    isAI: true,
    senderName: idOf(raw.senderName) ?? AI_SENDER,
  };
}

/** The suggestion a notice carries; one without id is named by its time and a sequence. */
export function aiNoticeMessageOf(content: Record<string, unknown>, sequence: number): AiMessage {
  const model = isRecord(content.message) ? content.message : content;
  const timestamp = timeOf(model.sendTime ?? content.sendTime);
  return {
    id: idOf(model.id) ?? `ai-assist-${timestamp}-${sequence}`,
    content: textOf(model.content ?? model.text),
    timestamp,
    isAI: true,
    senderName: idOf(model.senderName) ?? AI_SENDER,
  };
}

/** A notice is the room's when it names the room's session, or names none and names the room. */
export function noticeBelongsTo(
  content: Record<string, unknown>,
  room: { id: string; sessionId: string | undefined },
): boolean {
  const sessionId = idOf(content.sessionId);
  if (sessionId) return sessionId === room.sessionId;
  return idOf(content.roomId) === room.id;
}

/** The list with the message in it (replacing the one of its id), oldest first. */
export function withSuggestion(list: readonly AiMessage[], message: AiMessage): AiMessage[] {
  return [...list.filter((entry) => entry.id !== message.id), message].sort(
    (a, b) => a.timestamp - b.timestamp,
  );
}
