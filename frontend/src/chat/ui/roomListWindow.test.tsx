// A long room list mounts only the rows near its viewport: 150 processed rooms written straight
// into the secretary's database, the list given a 560 px viewport. Scrolling mounts the rows
// further down in order, the space above and below them keeps the full height, the unread room
// leads with its badge, and a row far down still offers its menu and opens its room. A list its
// rows do not fill loads its next pages without a scroll. A change announced while the list
// reloads is read once that reload has ended.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { DATA_SYNC_COMPLETE_EVENT } from '@/db/dataSyncEvent';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { resetChatStores } from '../roomList/scopeReset';
import { useWindowStore } from '../stores/windowStore';
import { whenChatIdle } from '../roomList/chatBackground';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { renderMessagesScreen } from '../windows/windowTestSupport';
import { whenWindowsSettled } from '../windows/windowActions';

const devPlatform = withDevPlatform();
let shell: FakeShell;
const ROOMS = 150;
const VIEWPORT_PX = 560;
const ROW_PX = 56;
const FIRST_TIME = Date.UTC(2026, 10, 1, 8, 0, 0);

const list = () => screen.getAllByTestId('room-list')[0]!;
const seededIds = (prefix = 'many-room-') =>
  [...list().children]
    .map((row) => (row as HTMLElement).dataset.roomId ?? '')
    .filter((id) => id.startsWith(prefix));
// the rows out of view: the first mounted row's top margin, the last one's bottom margin
const space = (side: 'before' | 'after') => {
  const rows = list().children;
  const row = (side === 'before' ? rows[0] : rows[rows.length - 1]) as HTMLElement | undefined;
  return parseFloat((side === 'before' ? row?.style.marginTop : row?.style.marginBottom) || '0');
};

// Ended service rooms written straight into the secretary's database, newest first; the room at
// `unreadAt` has three unread messages.
function seedProcessedRooms(prefix: string, count: number, unreadAt = 0) {
  shell.database!.raw(
    `INSERT INTO chat_rooms (id, name, customer_id, tenant_id, service_number_id, last_message, time, update_time, status, session_status, room_type, unread_count, message_source)
     WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ${count})
     SELECT '${prefix}' || printf('%03d', i), '客戶 ' || i, '${prefix}customer-' || i, 'tenant-demo', 'sn-demo-boss',
            json_object('text', '訊息 ' || i),
            strftime('%Y-%m-%dT%H:%M:%fZ', (${FIRST_TIME} - i * 60000) / 1000.0, 'unixepoch'),
            strftime('%Y-%m-%dT%H:%M:%fZ', (${FIRST_TIME} - i * 60000) / 1000.0, 'unixepoch'),
            'completed', 'AgentStop', 'SERVICES', CASE WHEN i = ${unreadAt} THEN 3 ELSE 0 END, 'customer'
     FROM n`,
    [],
    SECRETARY_DB,
  );
}

// jsdom lays nothing out: the list gets a viewport and every row its 56 px
const prototype = HTMLElement.prototype;
const realClientHeight = Object.getOwnPropertyDescriptor(prototype, 'clientHeight');
const realScrollHeight = Object.getOwnPropertyDescriptor(prototype, 'scrollHeight');
let viewportPx = VIEWPORT_PX;
const realRect = prototype.getBoundingClientRect;

describe('the long room list', { timeout: 40000 }, () => {
  beforeEach(async () => {
    Object.defineProperty(prototype, 'clientHeight', {
      configurable: true,
      get(this: HTMLElement) {
        return this.dataset.testid === 'room-list' ? viewportPx : 0;
      },
    });
    // the list's content: its mounted rows and the space kept for the others
    Object.defineProperty(prototype, 'scrollHeight', {
      configurable: true,
      get(this: HTMLElement) {
        if (this.dataset.testid !== 'room-list') return 0;
        return space('before') + this.children.length * ROW_PX + space('after');
      },
    });
    prototype.getBoundingClientRect = function (this: HTMLElement) {
      const height = this.dataset.roomId ? ROW_PX : 0;
      return new DOMRect(0, 0, 300, height);
    };
    shell = await signedInSecretary(devPlatform());
    resetChatStores();
    resetChatInstallForTests();
    installChat();
  }, 30000);
  afterEach(() => {
    if (realClientHeight) Object.defineProperty(prototype, 'clientHeight', realClientHeight);
    if (realScrollHeight) Object.defineProperty(prototype, 'scrollHeight', realScrollHeight);
    viewportPx = VIEWPORT_PX;
    prototype.getBoundingClientRect = realRect;
  });

  it('mounts the rows near the viewport and the rest as space around them, in order', async () => {
    await renderMessagesScreen();
    fireEvent.click(screen.getAllByRole('tab').find((tab) => tab.dataset.tab === 'done')!);
    seedProcessedRooms('many-room-', ROOMS, 120);
    act(() => {
      window.dispatchEvent(new Event(DATA_SYNC_COMPLETE_EVENT));
    });
    // the room with unread messages first, then the newest
    await waitFor(() => expect(seededIds()[0]).toBe('many-room-120'));
    const total = () => list().children.length;
    // the viewport and 600 px below it
    const shown = seededIds();
    expect(total()).toBeLessThan(40);
    expect(shown.slice(0, 3)).toEqual(['many-room-120', 'many-room-001', 'many-room-002']);
    const unread = list().querySelector<HTMLElement>('[data-room-id="many-room-120"]')!;
    expect(within(unread).getByTestId('room-unread').textContent).toBe('3');
    expect(space('before')).toBe(0);
    // the whole tab's height: every processed room, the seeded ones and the platform's
    const fullHeight = () => space('before') + total() * ROW_PX + space('after');
    const height = fullHeight();
    expect(height / ROW_PX).toBeGreaterThan(ROOMS);

    // 100 rows down: the rows from 600 px above the viewport, the same order
    act(() => {
      list().scrollTop = 100 * ROW_PX;
      fireEvent.scroll(list());
    });
    const rowAt = (index: number) =>
      list().querySelector<HTMLElement>(`:scope > [data-row-index="${index}"]`);
    await waitFor(() => expect(rowAt(100)).not.toBeNull());
    const down = seededIds();
    expect(down).not.toContain('many-room-001');
    expect(down).not.toContain('many-room-120');
    expect([...down].sort()).toEqual(down);
    // from 600 px above the viewport to 600 px below it
    const firstIndex = Number(list().children[0]!.getAttribute('data-row-index'));
    expect(firstIndex).toBe(Math.floor((100 * ROW_PX - 600) / ROW_PX));
    expect(total()).toBe(Math.ceil((100 * ROW_PX + VIEWPORT_PX + 600) / ROW_PX) - firstIndex);
    expect(space('before')).toBe(firstIndex * ROW_PX);
    expect(fullHeight()).toBe(height);
    // the rows between carry no margin
    const middle = [...list().children].slice(1, -1) as HTMLElement[];
    expect(middle.filter((row) => row.style.marginTop || row.style.marginBottom)).toEqual([]);

    // a row further: the same elements show the rows, and the menu closes with its row's element
    const elements = new Set(list().children);
    const kept = list().children[5] as HTMLElement;
    const keptId = kept.dataset.roomId;
    fireEvent.contextMenu(kept, { clientX: 40, clientY: 40 });
    expect(screen.getByTestId('room-context-menu')).toBeTruthy();
    act(() => {
      list().scrollTop = 101 * ROW_PX;
      fireEvent.scroll(list());
    });
    await waitFor(() =>
      expect(list().children[0]!.getAttribute('data-row-index')).toBe(String(firstIndex + 1)),
    );
    expect([...list().children].filter((row) => !elements.has(row))).toEqual([]);
    expect(kept.dataset.roomId).not.toBe(keptId);
    expect(screen.queryByTestId('room-context-menu')).toBeNull();
    act(() => {
      list().scrollTop = 100 * ROW_PX;
      fireEvent.scroll(list());
    });
    await waitFor(() => expect(rowAt(100)).not.toBeNull());

    // a row far down: its menu and its window
    const row = rowAt(100)!;
    const farId = row.dataset.roomId!;
    expect(farId).toMatch(/^many-room-/);
    fireEvent.contextMenu(row, { clientX: 40, clientY: 40 });
    expect(within(screen.getByTestId('room-context-menu')).getByText('設為置頂')).toBeTruthy();
    fireEvent.keyDown(document, { key: 'Escape' });
    fireEvent.click(row);
    await waitFor(() =>
      expect(
        document.querySelector(`[data-testid="chat-window"][data-room-id="${farId}"]`),
      ).not.toBeNull(),
    );
    await act(() => whenWindowsSettled());
    expect(useWindowStore.getState().activeRoomId).toBe(farId);
  });

  it('loads the next pages while its rows do not fill it', async () => {
    viewportPx = 1000;
    await renderMessagesScreen();
    fireEvent.click(screen.getAllByRole('tab').find((tab) => tab.dataset.tab === 'lineGroup')!);
    // the platform's 18 groups: a first page of 15 leaves 160 px of the list empty
    await waitFor(() => expect(seededIds('room-group-')).toHaveLength(18), { timeout: 10000 });
    expect(list().children.length * ROW_PX).toBeGreaterThan(viewportPx);
  });

  it('reads a change announced while a reload runs once that reload has ended', async () => {
    await renderMessagesScreen();
    fireEvent.click(screen.getAllByRole('tab').find((tab) => tab.dataset.tab === 'done')!);
    await act(() => whenChatIdle());
    // the reload's read of the rooms is answered from the database as it was; the change lands
    // right after that read and is announced while the reload still runs
    const answer = shell.database!.commands.db_query!;
    let landed = false;
    shell.on('db_query', (args) => {
      const rows = answer(args);
      if (!landed && /FROM chat_rooms/i.test(String(args?.sql))) {
        landed = true;
        seedProcessedRooms('late-room-', 3);
        window.dispatchEvent(new Event(DATA_SYNC_COMPLETE_EVENT));
      }
      return rows;
    });
    act(() => {
      window.dispatchEvent(new Event(DATA_SYNC_COMPLETE_EVENT));
    });
    await waitFor(() => expect(landed).toBe(true));
    await waitFor(() =>
      expect(seededIds('late-room-')).toEqual(['late-room-001', 'late-room-002', 'late-room-003']),
    );
  });
});
