// The message the forward dialog is open for (one at a time).
import { create } from 'zustand';
import type { ChatMessage } from '../chatTypes';

interface ForwardDialogState {
  message: ChatMessage | null;
}

export const useForwardDialogStore = create<ForwardDialogState>(() => ({ message: null }));

export const openForwardDialog = (message: ChatMessage) =>
  useForwardDialogStore.setState({ message });
export const closeForwardDialog = () => useForwardDialogStore.setState({ message: null });
