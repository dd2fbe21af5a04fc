// The account's session against the in-process dev platform: what one account or tenant left in
// the page's stores and on the messages screen is gone after a sign-out, after another account
// signs in and after a tenant switch, and an answer that comes after the drop writes nothing.
import { act, cleanup, screen, waitFor } from '@testing-library/react';
import { beforeEach, describe, expect, it, vi } from 'vitest';
import { logoutUser } from '@/auth/authSession';
import { useAuthStore } from '@/auth/authStore';
import { signInWithOtp, withDevPlatform } from '@/auth/testSupport';
import { installChat, resetChatInstallForTests } from '@/chat/chatStartup';
import { whenChatIdle } from '@/chat/roomList/chatBackground';
import { loadIdentities, useIdentityStore } from '@/chat/service/identityStore';
import { setRoomCallConnected, useServiceCallStore } from '@/chat/service/callState';
import { changeComposerText, useComposerStore } from '@/chat/composer/composerStore';
import { reportStorageFailure, useStorageFailure } from '@/chat/storageFailure';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { addPendingMedia, usePendingMediaStore } from '@/chat/uploads/pendingMedia';
import { useRoomMessagesStore } from '@/chat/stores/roomMessagesStore';
import { useWindowStore } from '@/chat/stores/windowStore';
import { signedInSecretary } from '@/chat/testSupport';
import { openWindow, whenWindowsSettled } from '@/chat/windows/windowActions';
import { renderMessagesScreen } from '@/chat/windows/windowTestSupport';
import { onDataSyncComplete } from '@/db/dataSyncEvent';
import { prepareSessionDataLayer, registerSessionSync } from '@/db/sessionDataLayer';
import { roomPexoOf, useRoomPexoStore } from '@/pexo/chat/roomPexoStore';
import { installTasks } from '@/tasks/taskStartup';
import { useTaskStore } from '@/tasks/taskStore';
import type { TaskRecord } from '@/tasks/taskTypes';
import { useMemberStore } from '@/tenant/admin/memberStore';
import { tenantAdminApi } from '@/tenant/admin/tenantNamespace';
import { useQuotaStore } from '@/tenant/admin/quota/quotaStore';
import { memberOperations } from '@/tenant/memberOperations';
import { useTenantStore } from '@/tenant/tenantStore';
import { switchTenantFromUi } from '@/tenant/tenantSwitch';
import type { FakeShell } from '@/test/fakeShell';
import { installTodos } from '@/todos/todoStartup';
import { useTodoStore } from '@/todos/todoStore';
import type { TodoRecord } from '@/todos/todoRepository';
import type { DevPlatform } from '@/test/devPlatformShell';

const devPlatform = withDevPlatform();
let platform: DevPlatform;
let shell: FakeShell;

const OWNER = '912345678';
const AGENT = '912000111';
const ROOM = 'room-svc-active-01';
/** Every value the first account leaves behind carries this mark. */
const MARK = 'of-account-a';

interface HeldCase {
  name: string;
  /** Puts the first account's data into the store (or loads it). */
  fill(): void | Promise<void>;
  /** How many of the first account's entries the store holds. */
  held(): number;
  /** True when a tenant switch drops it too (the rest belongs to the account). */
  tenant: boolean;
}

const count = (value: object | null | undefined) => (value ? Object.keys(value).length : 0);

const HELD: HeldCase[] = [
  {
    name: 'room lists',
    fill: () => undefined,
    held: () => useRoomListStore.getState().rooms.length,
    tenant: true,
  },
  {
    name: 'open windows',
    fill: async () => {
      await act(() => openWindow(ROOM));
      await act(() => whenWindowsSettled());
    },
    held: () => useWindowStore.getState().openWindows.length,
    tenant: true,
  },
  {
    name: 'messages',
    fill: () => undefined,
    held: () => count(useRoomMessagesStore.getState().messagesByRoom),
    tenant: true,
  },
  {
    name: 'composer drafts',
    fill: () => changeComposerText(ROOM, `draft ${MARK}`, 3, { readOnly: true }),
    held: () => count(useComposerStore.getState().byRoom),
    tenant: false,
  },
  {
    name: 'pending media',
    fill: () =>
      void addPendingMedia(ROOM, [
        { id: MARK, name: `${MARK}.png`, url: `data:,${MARK}`, type: 'image', source: 'upload' },
      ]),
    held: () => count(usePendingMediaStore.getState().byRoom),
    tenant: false,
  },
  {
    name: 'tenant context',
    fill: () => undefined,
    held: () => (useTenantStore.getState().context?.accountId === 'acc-demo-owner' ? 1 : 0),
    tenant: false,
  },
  {
    name: 'send identities',
    fill: () =>
      useIdentityStore.setState({
        byServiceNumber: { [`sn-${MARK}`]: [{ id: MARK, name: MARK, type: 'Boss' }] },
      }),
    held: () => count(useIdentityStore.getState().byServiceNumber),
    tenant: true,
  },
  {
    name: 'storage failure',
    fill: () => reportStorageFailure(new Error(`disk full ${MARK}`), ROOM, 7),
    held: () => count(useStorageFailure.getState().refused),
    tenant: true,
  },
  {
    name: 'service calls',
    fill: () => setRoomCallConnected(ROOM, true),
    held: () => useServiceCallStore.getState().connectedRoomIds.length,
    tenant: false,
  },
  {
    name: 'room mini-apps',
    fill: () =>
      useRoomPexoStore.setState({ byRoom: { [ROOM]: { ...roomPexoOf(ROOM), panelOpen: true } } }),
    held: () => count(useRoomPexoStore.getState().byRoom),
    tenant: true,
  },
  {
    name: 'service number members',
    fill: () =>
      useMemberStore.setState({
        entries: { [`sn-${MARK}`]: { rows: [], loading: false, error: null } },
      }),
    held: () => count(useMemberStore.getState().entries),
    tenant: true,
  },
  {
    name: 'quotas',
    fill: () => useQuotaStore.setState({ tenantId: `tenant-${MARK}`, status: 'loaded' }),
    held: () => (useQuotaStore.getState().tenantId ? 1 : 0),
    tenant: true,
  },
  {
    name: 'tasks',
    fill: () => useTaskStore.getState().setTasks([{ id: `task-${MARK}` } as TaskRecord]),
    held: () => useTaskStore.getState().tasks.length,
    tenant: true,
  },
  {
    name: 'memos',
    fill: () => useTodoStore.setState({ todos: [{ id: `memo-${MARK}` } as TodoRecord] }),
    held: () => useTodoStore.getState().todos.length,
    tenant: true,
  },
];

const heldOf = (cases: HeldCase[]) =>
  Object.fromEntries(cases.map((entry) => [entry.name, entry.held()]));
const noneOf = (cases: HeldCase[]) => Object.fromEntries(cases.map((entry) => [entry.name, 0]));

/** The owner signed in with the chat, the tasks and the memos installed, the rooms loaded. */
async function signedInOwner(): Promise<void> {
  shell = await signedInSecretary(platform, OWNER);
  resetChatInstallForTests();
  installChat();
  installTasks();
  installTodos();
  await whenChatIdle();
}

/** Fills every store of the table and checks each now holds the owner's entries. */
async function fillAll(): Promise<void> {
  await renderMessagesScreen();
  for (const entry of HELD) await entry.fill();
  for (const [name, held] of Object.entries(heldOf(HELD))) {
    expect(held, `${name} filled`).toBeGreaterThan(0);
  }
}

const rowIds = () =>
  [...document.querySelectorAll('[data-testid="room-list"] [data-room-id]')].map((row) =>
    row.getAttribute('data-room-id'),
  );
const windowsShown = () => document.querySelectorAll('[data-testid="chat-window"]').length;

beforeEach(async () => {
  platform = devPlatform();
  await signedInOwner();
}, 40000);

describe('a sign-out', { timeout: 60000 }, () => {
  it('leaves nothing of the account in the stores, the screen or the badge', async () => {
    await fillAll();
    expect(windowsShown()).toBe(1);

    await act(() => logoutUser(() => undefined));

    expect(heldOf(HELD)).toEqual(noneOf(HELD));
    expect(rowIds()).toEqual([]);
    expect(windowsShown()).toBe(0);
    expect(document.body.textContent).not.toContain(MARK);
    const badges = shell.commandCalls('update_unread_count').map((call) => call.args?.unreadCount);
    expect(badges.at(-1)).toBe(0);
  });

  it('then another account signs in and sees none of the first one', async () => {
    await fillAll();
    await act(() => logoutUser(() => undefined));
    // the application leaves the signed-in screens at the sign-out
    cleanup();

    await signInWithOtp(AGENT);
    await whenChatIdle();
    await renderMessagesScreen();

    expect(useAuthStore.getState().user?.id).toBe('acc-demo-agent');
    expect(useTenantStore.getState().context?.accountId).toBe('acc-demo-agent');
    expect(rowIds().length).toBeGreaterThan(0);
    expect(windowsShown()).toBe(0);
    expect(document.body.textContent).not.toContain(MARK);
    const stores = [
      useRoomListStore,
      useWindowStore,
      useComposerStore,
      useIdentityStore,
      useStorageFailure,
      useServiceCallStore,
      useRoomPexoStore,
      usePendingMediaStore,
      useMemberStore,
      useQuotaStore,
      useTaskStore,
      useTodoStore,
    ].map((store) => store.getState());
    expect(JSON.stringify(stores)).not.toContain(MARK);
    expect(useWindowStore.getState().openWindows).toEqual([]);
  });
});

describe('a tenant switch', { timeout: 60000 }, () => {
  it('leaves nothing of the previous tenant in its stores or on the screen', async () => {
    await fillAll();
    const demoRooms = new Set(rowIds());
    expect(demoRooms.size).toBeGreaterThan(0);

    expect(await act(() => switchTenantFromUi('tenant-partner'))).toBe(true);
    await whenChatIdle();
    await act(() => whenWindowsSettled());

    const tenantCases = HELD.filter((entry) => entry.tenant && entry.name !== 'room lists');
    expect(heldOf(tenantCases)).toEqual(noneOf(tenantCases));
    await waitFor(() => expect(screen.getAllByTestId('room-list')[0]).toBeDefined());
    expect(rowIds().filter((id) => demoRooms.has(id))).toEqual([]);
    expect(windowsShown()).toBe(0);
    // the account's own state stays: it is still signed in
    expect(useTenantStore.getState().context?.currentTenantId).toBe('tenant-partner');
    expect(count(useComposerStore.getState().byRoom)).toBeGreaterThan(0);
  });
});

/** A server answer the test lets through when it wants. */
function held<T>(): { promise: Promise<T>; release(value: T): void } {
  let release!: (value: T) => void;
  const promise = new Promise<T>((resolve) => {
    release = resolve;
  });
  return { promise, release };
}

interface LateRequest {
  /** Lets the held answer through. */
  answer(): void;
  /** Settles once the request has taken its answer. */
  done: Promise<unknown>;
  /** What the request wrote of the first account. */
  written(): string;
}

/** Each starts a request of the first account whose answer waits for the test. */
const LATE: Array<[string, () => LateRequest]> = [
  [
    'send identities',
    () => {
      const answer = held<Awaited<ReturnType<typeof memberOperations.listIdentities>>>();
      vi.spyOn(memberOperations, 'listIdentities').mockReturnValueOnce(answer.promise);
      return {
        answer: () => answer.release([{ id: MARK, name: MARK }]),
        done: loadIdentities('sn-demo-boss'),
        written: () => JSON.stringify(useIdentityStore.getState()),
      };
    },
  ],
  [
    'service number members',
    () => {
      const api = tenantAdminApi();
      const answer = held<Awaited<ReturnType<typeof api.listServiceNumberMembers>>>();
      vi.spyOn(api, 'listServiceNumberMembers').mockReturnValueOnce(answer.promise);
      return {
        answer: () => answer.release([{ id: MARK } as never]),
        done: useMemberStore.getState().load('sn-demo-boss'),
        written: () => JSON.stringify(useMemberStore.getState().entries),
      };
    },
  ],
  [
    'background synchronisation',
    () => {
      const answer = held<void>();
      let announced = 0;
      onDataSyncComplete(() => {
        announced += 1;
      });
      // the first account's run waits for the test; the next account's never ends
      registerSessionSync((scope) =>
        scope.accountId === 'acc-demo-owner' ? answer.promise : new Promise(() => undefined),
      );
      const done = prepareSessionDataLayer(
        {
          accountId: 'acc-demo-owner',
          token: useAuthStore.getState().token,
          currentTenantId: 'tenant-demo',
        },
        'real',
      ).then((prepared) => prepared.sync);
      return {
        answer: () => answer.release(),
        done,
        written: () => (announced ? `${announced} completion(s) announced ${MARK}` : ''),
      };
    },
  ],
];

describe('an answer of the previous session', { timeout: 60000 }, () => {
  it.each(LATE)(
    '%s: arriving after the sign-out and the next sign-in, writes nothing',
    async (_name, start) => {
      const request = start();
      await act(() => logoutUser(() => undefined));
      await signInWithOtp(AGENT);
      request.answer();
      await request.done;
      expect(request.written()).not.toContain(MARK);
    },
  );
});
