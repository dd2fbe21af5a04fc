// The messages screen rendered with its toasts and one room's chat window opened in it.
import { act, waitFor } from '@testing-library/react';
import { Toaster } from 'sonner';
import { expect } from 'vitest';
import { renderWithProviders } from '@/test/render';
import { MessagesScreen } from '../ui/MessagesScreen';
import { openWindow, whenWindowsSettled } from './windowActions';

export const roomWindowOf = (roomId: string) =>
  document.querySelector<HTMLElement>(`[data-testid="chat-window"][data-room-id="${roomId}"]`)!;

export async function renderRoomWindow(roomId: string): Promise<void> {
  renderWithProviders(
    <>
      <MessagesScreen />
      <Toaster />
    </>,
  );
  await act(() => openWindow(roomId));
  await act(() => whenWindowsSettled());
  await waitFor(() => expect(roomWindowOf(roomId)).not.toBeNull());
}
