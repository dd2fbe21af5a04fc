// The message actions the context menu offers: entries appear as their handlers register, each
// under one of the menu's rules; a window can switch off listed actions.
import { createLogger } from '@/lib/logger';
import type { ChatMessage, ChatRoom } from '../chatTypes';
import { MENU_ORDER, actionAllowed, type MenuContext, type MessageActionId } from './menuRules';

const log = createLogger('MessageActions');

export interface MessageActionTarget {
  message: ChatMessage;
  room: ChatRoom;
}

export interface MessageActionHandler {
  /** Unique entry id; mini-app items use their own ids under the `miniApp` rule. */
  id: string;
  rule: MessageActionId;
  /** The i18n key of the entry's label (chat namespace) or a literal label. */
  label: string;
  run(target: MessageActionTarget): void | Promise<void>;
  /** Limits the entry to some rooms (a window's own mini-apps); every room when absent. */
  appliesTo?(room: ChatRoom): boolean;
}

const handlers = new Map<string, MessageActionHandler>();
const listeners = new Set<() => void>();
let version = 0;

const changed = () => {
  version += 1;
  for (const listener of listeners) listener();
};

/** Registers an entry; the returned function removes it again. */
export function registerMessageAction(handler: MessageActionHandler): () => void {
  handlers.set(handler.id, handler);
  changed();
  return () => {
    if (handlers.get(handler.id) === handler) {
      handlers.delete(handler.id);
      changed();
    }
  };
}

export function subscribeMessageActions(listener: () => void): () => void {
  listeners.add(listener);
  return () => listeners.delete(listener);
}

export const messageActionsVersion = () => version;

/** The registered entries the message allows, in menu order, minus those the window switched off. */
export function menuEntriesFor(
  message: ChatMessage,
  room: ChatRoom,
  ctx: MenuContext,
  disabled: ReadonlySet<MessageActionId> = new Set(),
): MessageActionHandler[] {
  const entries = [...handlers.values()].filter(
    (handler) =>
      !disabled.has(handler.rule) &&
      (handler.appliesTo?.(room) ?? true) &&
      actionAllowed(handler.rule, message, room, ctx),
  );
  return entries.sort((a, b) => MENU_ORDER.indexOf(a.rule) - MENU_ORDER.indexOf(b.rule));
}

/** Runs an entry; a failing handler is logged, never thrown into the page. */
export async function runMessageAction(
  handler: MessageActionHandler,
  target: MessageActionTarget,
): Promise<void> {
  try {
    await handler.run(target);
  } catch (error) {
    log.warn('message action failed', handler.id, error);
  }
}

/** Drops every entry (sign-out, tests). */
export function clearMessageActions(): void {
  handlers.clear();
  changed();
}
