// The answer of a handover card's action merged into the card: into the stored message when it is
// there, else kept in local storage until the card arrives.
import { createLogger } from '@/lib/logger';
import { isRecord, processCardOf } from '../messageContent';

const log = createLogger('ChatService');

export const PENDING_PATCH_KEY = 'chat-process-card-pending-patch';

export interface CardPatch {
  status?: string;
  processCardId?: string;
  actionTime?: number;
  acceptorId?: string;
  displayStatus?: string;
}

const PATCH_FIELDS = ['status', 'processCardId', 'acceptorId', 'displayStatus'] as const;

/** The fields of an "ExecuteProcessAction" answer a card takes; null when it has none. */
export function cardPatchOf(answer: unknown): CardPatch | null {
  if (!isRecord(answer)) return null;
  const patch: CardPatch = {};
  for (const field of PATCH_FIELDS) {
    const value = answer[field];
    if (typeof value === 'string' && value.trim()) patch[field] = value;
  }
  if (typeof answer.actionTime === 'number' && Number.isFinite(answer.actionTime))
    patch.actionTime = answer.actionTime;
  return Object.keys(patch).length > 0 ? patch : null;
}

/** The card content with the patch merged into its JSON text, or null when it is no process card. */
export function patchedCardContent(content: unknown, patch: CardPatch): string | null {
  const found = processCardOf(content);
  if (!found) return null;
  return JSON.stringify({ ...found.content, text: JSON.stringify({ ...found.card, ...patch }) });
}

function readPending(): Record<string, CardPatch> {
  try {
    const parsed: unknown = JSON.parse(localStorage.getItem(PENDING_PATCH_KEY) ?? '{}');
    return isRecord(parsed) ? (parsed as Record<string, CardPatch>) : {};
  } catch (error) {
    log.warn('unreadable pending card patches dropped', { error: String(error) });
    return {};
  }
}

function writePending(map: Record<string, CardPatch>): void {
  if (Object.keys(map).length === 0) localStorage.removeItem(PENDING_PATCH_KEY);
  else localStorage.setItem(PENDING_PATCH_KEY, JSON.stringify(map));
}

export function keepPendingPatch(messageId: string, patch: CardPatch): void {
  writePending({ ...readPending(), [messageId]: { ...readPending()[messageId], ...patch } });
}

export function pendingPatchOf(messageId: string): CardPatch | null {
  const patch = readPending()[messageId];
  return isRecord(patch) ? patch : null;
}

export function clearPendingPatch(messageId: string): void {
  const map = readPending();
  if (!(messageId in map)) return;
  delete map[messageId];
  writePending(map);
}
