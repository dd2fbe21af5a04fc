// Global search over the chat facade against the in-process dev platform: the long history room's
// messages come from the server into the database, a keyword finds an old one, and choosing the
// result opens the room's window at that message, highlighted, beyond the latest page.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { useSearchPanel } from '@/search/ui/searchPanelState';
import { useSearchStore } from '@/search/searchSources';
import { requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { chatRepository } from '../chatRepository';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { MESSAGE_PAGE_SIZE } from '../list/messageLoaders';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { MessagesScreen } from '../ui/MessagesScreen';
import { whenWindowsSettled } from './windowActions';
import { useWindowStore } from '../stores/windowStore';
import { useRoomMessagesStore } from '../stores/roomMessagesStore';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;
const HISTORY = 'room-svc-history';
const TARGET = `${HISTORY}-msg-30`;

describe('a message search result', { timeout: 40000 }, () => {
  beforeEach(async () => {
    platform = devPlatform();
    shell = await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
  }, 30000);

  it('is found in the server history the facade stored and opens the room at the message', async () => {
    renderWithProviders(<MessagesScreen />);
    await waitFor(
      () => expect(document.querySelector(`[data-room-id="${HISTORY}"]`)).not.toBeNull(),
      { timeout: 10000 },
    );
    await chatRepository().listRoomMessages(HISTORY);
    expect(await requestsOf(platform, 'getLessThanSquenceMessages')).toHaveLength(1);
    expect(
      shell.database!.raw(
        `SELECT tenant_id FROM messages WHERE id = '${TARGET}'`,
        [],
        SECRETARY_DB,
      ),
    ).toEqual([{ tenant_id: 'tenant-demo' }]);
    act(() => useSearchPanel.getState().open());
    const box = await screen.findByRole('textbox', { name: '搜尋客戶、訊息、任務、備忘與檔案' });
    fireEvent.change(box, { target: { value: '第 30 則' } });
    fireEvent.keyDown(box, { key: 'Enter' });
    await waitFor(() => expect(useSearchStore.getState().status).toBe('success'));
    expect(useSearchStore.getState().results.messages).toEqual([
      expect.objectContaining({ roomId: HISTORY, roomName: '長歷史客戶', messageCount: 1 }),
    ]);

    // the room's group in the all tab leads to its messages
    const dialog = screen.getByRole('dialog');
    const [group] = within(dialog).getAllByTestId('search-result-message');
    fireEvent.click(within(group!).getByRole('button'));
    const [result] = within(dialog).getAllByTestId('search-result-message');
    expect(result!.textContent).toContain('第 30 則訊息');
    fireEvent.click(within(result!).getByRole('button'));
    // the row of the result, marked while the list holds it in view
    await waitFor(
      () =>
        expect(document.querySelector(`[data-row-id="${TARGET}"]`)?.className).toContain(
          'bg-amber-100',
        ),
      { timeout: 10000 },
    );
    await act(() => whenWindowsSettled());
    expect(useWindowStore.getState().activeWindowId).toBe(HISTORY);
    const loaded = useRoomMessagesStore.getState().messagesByRoom[HISTORY]!.map((m) => m.sequence);
    // the latest page alone would end far above the result
    expect(Math.min(...(loaded as number[]))).toBeLessThan(120 - MESSAGE_PAGE_SIZE);
    expect(loaded).toContain(30);
    expect(screen.queryByRole('dialog')).toBeNull();
  });
});
