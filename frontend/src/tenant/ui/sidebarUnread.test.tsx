// The sidebar's messages badge and the tenant's count (the account badge's source) against the
// in-process dev platform, signed in as the demo secretary: a statistics answer asked for before
// a read or a message Create and received after it never brings back the counts from before.
import { act, waitFor } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import { tenantApi } from '@/auth/authApi';
import { withDevPlatform } from '@/auth/testSupport';
import { chatRepository } from '@/chat/chatRepository';
import {
  installIncomingPipeline,
  markRoomAsRead,
  uninstallIncomingPipeline,
} from '@/chat/incoming';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { loadRooms } from '@/chat/roomList/roomLoading';
import { resetChatStores } from '@/chat/roomList/scopeReset';
import { signedInSecretary } from '@/chat/testSupport';
import { renderWithProviders } from '@/test/render';
import { badgeText } from '../tenantDisplay';
import { useTenantStore } from '../tenantStore';
import { refreshTenantUnread } from '../tenantUnread';
import { Sidebar } from './Sidebar';

const platform = withDevPlatform();
const TENANT = 'tenant-demo';
const BOSS = 'sn-demo-boss';
// a room with unread messages
const ROOM = 'room-svc-active-04';

interface Counts {
  messages: number;
  tenant: number;
}

const shown = (): Counts => ({
  messages: Number(document.querySelector('[data-badge="messages"]')?.textContent ?? 0),
  tenant:
    useTenantStore.getState().context?.tenants.find((t) => t.id === TENANT)?.unreadCount ?? -1,
});

async function platformCounts(): Promise<Counts> {
  const summary = await tenantApi().getTenantUnreadSummary({
    tenantId: TENANT,
    serviceNumberId: BOSS,
  });
  return { messages: summary!.messageTabUnread, tenant: summary!.tenantUnreadCount };
}

/** Holds the answer of the next statistics request (the platform answers it at once) until released. */
function holdNextStatistics(): { asked: Promise<void>; release: () => void } {
  const inner = globalThis.fetch;
  let release!: () => void;
  const released = new Promise<void>((resolve) => (release = resolve));
  let noticed!: () => void;
  const asked = new Promise<void>((resolve) => (noticed = resolve));
  let held = false;
  vi.stubGlobal('fetch', async (input: RequestInfo | URL, init?: RequestInit) => {
    const response = await inner(input, init);
    if (!held && String(init?.body ?? '').includes('TenantUnreadStatistics')) {
      held = true;
      noticed();
      await released;
    }
    return response;
  });
  return { asked, release };
}

async function start(): Promise<void> {
  await signedInSecretary(platform());
  resetChatStores();
  installIncomingPipeline();
  await loadRooms();
  await whenChatIdle();
}

afterEach(() => {
  uninstallIncomingPipeline();
  resetChatStores();
});

// The Create carries counts of its own, none of them the platform's.
const create = () =>
  chatRepository().delivery!.handleEnvelope({
    name: 'Lumo.Message',
    code: 'Message',
    event: 'Create',
    tenantId: TENANT,
    content: {
      message: {
        id: 'in-sidebar-1',
        roomId: ROOM,
        type: 'Text',
        sourceType: 'Customer',
        senderId: 'contact-x',
        senderName: '客戶',
        sendTime: Date.now(),
        content: { text: '請問' },
      },
      unread: {
        roomUnreadCount: 40,
        tenantUnreadCount: 93,
        serviceUnreadCount: 84,
        systemUnreadCount: 3,
      },
    },
  });

describe('the sidebar unread', { timeout: 60000 }, () => {
  it.each<{ name: string; between: () => Promise<Counts> }>([
    {
      name: 'a read',
      between: async () => {
        await markRoomAsRead(ROOM);
        return platformCounts();
      },
    },
    {
      name: 'a message Create',
      between: async () => {
        await create();
        return { messages: 87, tenant: 93 };
      },
    },
  ])(
    'keeps the counts of $name over a statistics answer asked for before it',
    async ({ between }) => {
      await start();
      renderWithProviders(<Sidebar />);
      const before = await platformCounts();
      await waitFor(() => expect(shown()).toEqual(before), { timeout: 15000 });

      const hold = holdNextStatistics();
      const early = refreshTenantUnread(TENANT, BOSS);
      await hold.asked;
      const after = await act(between);
      expect(after).not.toEqual(before);
      await waitFor(() => expect(shown()).toEqual(after), { timeout: 15000 });
      expect(document.querySelector('[data-badge="messages"]')?.textContent).toBe(
        badgeText(after.messages),
      );

      // the early answer, with the counts from before, comes last and is dropped
      await act(async () => {
        hold.release();
        await early;
      });
      expect(shown()).toEqual(after);
      expect(await early).toBeNull();

      // an answer asked for later brings the platform's counts
      const now = await platformCounts();
      await act(async () => {
        await refreshTenantUnread(TENANT, BOSS);
      });
      expect(shown()).toEqual(now);
    },
  );
});
