// The messages view of the chat tests: rendered with its toasts, its room rows and windows, and
// a room opened by clicking its row.
import { act, fireEvent, screen, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { expect } from 'vitest';
import { renderWithProviders } from '@/test/render';
import { MessagesScreen } from '../ui/MessagesScreen';
import { whenWindowsSettled } from './windowActions';

/** Renders the messages view and waits for the room list. */
export async function renderMessagesScreen(): Promise<void> {
  renderWithProviders(
    <>
      <MessagesScreen />
      <Toaster />
    </>,
  );
  await waitFor(
    () => expect(screen.getAllByTestId('room-list')[0]!.children.length).toBeGreaterThan(3),
    { timeout: 10000 },
  );
}

export const roomRowOf = (roomId: string) =>
  document.querySelector<HTMLElement>(`[data-testid="room-list"] [data-room-id="${roomId}"]`)!;
export const chatWindowOf = (roomId: string) =>
  document.querySelector<HTMLElement>(`[data-testid="chat-window"][data-room-id="${roomId}"]`);

/** Clicks a room's row and waits for its window to settle. */
export async function clickRoomRow(roomId: string): Promise<HTMLElement> {
  await waitFor(() => expect(roomRowOf(roomId)).not.toBeNull(), { timeout: 10000 });
  fireEvent.click(roomRowOf(roomId));
  await waitFor(() => expect(chatWindowOf(roomId)).not.toBeNull());
  await act(() => whenWindowsSettled());
  return chatWindowOf(roomId)!;
}
