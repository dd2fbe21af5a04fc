// The message menu's "create task" and "create memo": each entry opens its form for the message it
// was chosen on (`MessageEntryForms` renders the open one).
import { create } from 'zustand';
import type { ChatMessage, ChatRoom } from '@/chat/chatTypes';
import { registerMessageAction } from '@/chat/messages/messageActions';

export interface OpenMessageEntry {
  kind: 'task' | 'memo';
  message: ChatMessage;
  room: ChatRoom;
}

export const useMessageEntry = create<{ entry: OpenMessageEntry | null }>(() => ({ entry: null }));

export const closeMessageEntry = () => useMessageEntry.setState({ entry: null });

let removers: Array<() => void> = [];

export function installMessageEntries(): void {
  if (removers.length) return;
  const open = (kind: OpenMessageEntry['kind']) => (target: Omit<OpenMessageEntry, 'kind'>) => {
    useMessageEntry.setState({ entry: { kind, ...target } });
  };
  removers = [
    registerMessageAction({
      id: 'createTask',
      rule: 'createTask',
      label: 'actions.createTask',
      run: open('task'),
    }),
    registerMessageAction({
      id: 'createMemo',
      rule: 'createMemo',
      label: 'actions.createMemo',
      run: open('memo'),
    }),
  ];
}

export function uninstallMessageEntries(): void {
  for (const remove of removers) remove();
  removers = [];
  closeMessageEntry();
}
