// Template card buttons: merged-room jumps, links and pexo mini-apps (for cards of the tenant's
// own senders). Service-flow codes are not handled here.
import { toast } from 'sonner';
import { translate } from '@/i18n';
import { isDesktopShell, openExternal } from '@/shell';
import type { ChatMessage } from '../chatTypes';

const SERVICE_FLOW_CODES = new Set(['TRANSFER_PROCESS_PENDING_ACTION', 'EXECUTE_PROCESS_ACTION']);

export interface CardActionDeps {
  openRoom?: (roomId: string) => void | Promise<unknown>;
  openMiniApp?: (app: { id: string; title: string; url: string }) => void;
}

const text = (value: unknown) =>
  typeof value === 'string' && value.trim() ? value.trim() : undefined;

export function httpAddressOf(action: Record<string, unknown>): string | undefined {
  const address = text(action.url) ?? text(action.href);
  if (!address) return undefined;
  try {
    const url = new URL(address);
    return url.protocol === 'http:' || url.protocol === 'https:' ? url.toString() : undefined;
  } catch {
    return undefined;
  }
}

function sourceRoomOf(action: Record<string, unknown>): string | undefined {
  const data = action.data ?? action.value ?? action.payload;
  try {
    const parsed = (typeof data === 'string' ? JSON.parse(data) : data) as {
      sourceRoomId?: unknown;
    } | null;
    return text(parsed?.sourceRoomId);
  } catch {
    return undefined;
  }
}

async function openLink(url: string): Promise<void> {
  if (isDesktopShell()) {
    await openExternal(url, 'link');
    return;
  }
  window.open(url, '_blank', 'noopener,noreferrer');
}

const TENANT_SENDERS = new Set(['me', 'agent', 'secretary', 'system', 'ai']);

/**
 * Whether a message comes from the tenant's own side: its members, robots, assistants, the system
 * and broadcasts. A customer, an outside channel or an unknown source is not.
 */
export function isTenantSender(message: ChatMessage): boolean {
  const source = text(message.sourceType)?.toLowerCase() ?? '';
  if (source.includes('broadcast')) return true;
  if (/customer|client|user|channel|line|facebook|instagram|webchat/.test(source)) return false;
  return TENANT_SENDERS.has(message.sender);
}

const codeOf = (action: Record<string, unknown>) => text(action.code) ?? text(action.actionCode);

/** The code of a service-flow card action (handover and process cards), else undefined. */
export function serviceFlowCodeOf(action: Record<string, unknown>): string | undefined {
  const code = codeOf(action);
  return code !== undefined && SERVICE_FLOW_CODES.has(code) ? code : undefined;
}

/** Whether a card action is handled here (decided before it runs). */
export function handlesCardAction(action: Record<string, unknown>, deps: CardActionDeps): boolean {
  if (serviceFlowCodeOf(action)) return false;
  if (codeOf(action) === 'OPEN_MERGE_DETAIL') return true;
  const type = text(action.type)?.toLowerCase();
  return type === 'url' || (type === 'pexo' && !!deps.openMiniApp);
}

/** Runs a card action; true when it was this module's to handle. */
export async function runCardAction(
  action: Record<string, unknown>,
  message: ChatMessage,
  deps: CardActionDeps,
): Promise<boolean> {
  if (serviceFlowCodeOf(action)) return false;
  if (codeOf(action) === 'OPEN_MERGE_DETAIL') {
    const roomId = sourceRoomOf(action);
    if (!roomId || !deps.openRoom) {
      toast.error(translate('chat:actions.mergeRoomUnavailable'));
      return true;
    }
    await deps.openRoom(roomId);
    return true;
  }
  const type = text(action.type)?.toLowerCase();
  // A mini-app of the room gets the room's host interface: only a card of the tenant's own
  // senders opens one. Anyone else's "pexo" address opens outside the page, as a link does.
  if (type === 'url' || (type === 'pexo' && !isTenantSender(message))) {
    const url = httpAddressOf(action);
    try {
      if (!url) throw new Error('no usable address');
      await openLink(url);
    } catch {
      toast.error(translate('chat:actions.linkOpenFailed'));
    }
    return true;
  }
  if (type === 'pexo' && deps.openMiniApp) {
    const url = httpAddressOf(action);
    if (!url) {
      toast.error(translate('chat:actions.linkOpenFailed'));
      return true;
    }
    const title =
      text(action.label) ??
      text(action.text) ??
      text(action.title) ??
      text(message.template?.title) ??
      new URL(url).host ??
      'PEXO';
    deps.openMiniApp({
      id: `template-pexo:${message.id}:${text(action.id) ?? ''}`,
      title: title || 'PEXO',
      url,
    });
    return true;
  }
  return false;
}
