// Recent forward targets: newest first, one entry per target, at most ten, in local storage.

export const FORWARD_HISTORY_KEY = 'chat.forwardHistory';
export const FORWARD_HISTORY_LIMIT = 10;

export type ForwardTargetType = 'chatroom' | 'task';

export interface ForwardHistoryEntry {
  id: string;
  messageId: string;
  targetId: string;
  targetType: ForwardTargetType;
  timestamp: number;
}

const isEntry = (value: unknown): value is ForwardHistoryEntry => {
  const entry = value as Partial<ForwardHistoryEntry> | null;
  return (
    !!entry &&
    typeof entry.id === 'string' &&
    typeof entry.targetId === 'string' &&
    (entry.targetType === 'chatroom' || entry.targetType === 'task') &&
    typeof entry.timestamp === 'number'
  );
};

export function readForwardHistory(): ForwardHistoryEntry[] {
  try {
    const value: unknown = JSON.parse(localStorage.getItem(FORWARD_HISTORY_KEY) ?? '[]');
    return Array.isArray(value)
      ? value.filter(isEntry).sort((a, b) => b.timestamp - a.timestamp)
      : [];
  } catch {
    return [];
  }
}

/** Records one forward to these targets. */
export function recordForward(
  messageId: string,
  targets: ReadonlyArray<{ id: string; type: ForwardTargetType }>,
  now = Date.now(),
): ForwardHistoryEntry[] {
  const fresh = targets.map((target, index) => ({
    id: `forward-${messageId}-${target.type}-${target.id}-${now}-${index}`,
    messageId,
    targetId: target.id,
    targetType: target.type,
    timestamp: now,
  }));
  const sameTarget = (a: ForwardHistoryEntry, b: ForwardHistoryEntry) =>
    a.targetId === b.targetId && a.targetType === b.targetType;
  const kept = readForwardHistory().filter((old) => !fresh.some((entry) => sameTarget(entry, old)));
  const next = [...fresh, ...kept].slice(0, FORWARD_HISTORY_LIMIT);
  try {
    localStorage.setItem(FORWARD_HISTORY_KEY, JSON.stringify(next));
  } catch {
    // not kept: the list is a convenience
  }
  return next;
}
