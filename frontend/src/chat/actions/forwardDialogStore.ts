// What the forward dialog is open for: one message, or attachments picked in a room's filter
// panel (one at a time).
import { create } from 'zustand';
import type { ChatMessage } from '../chatTypes';
import type { FilterItem } from '../roomFilterItems';

interface ForwardDialogState {
  message: ChatMessage | null;
  attachments: readonly FilterItem[] | null;
}

export const useForwardDialogStore = create<ForwardDialogState>(() => ({
  message: null,
  attachments: null,
}));

export const openForwardDialog = (message: ChatMessage) =>
  useForwardDialogStore.setState({ message, attachments: null });
export const openForwardDialogForAttachments = (attachments: readonly FilterItem[]) =>
  useForwardDialogStore.setState({ message: null, attachments: [...attachments] });
export const closeForwardDialog = () =>
  useForwardDialogStore.setState({ message: null, attachments: null });
