// The chat windows' service flow against the in-process dev platform: the secretary signed in
// on a reseeded platform with the chat installed, the demo rooms by name, the platform's and the
// local database's copy of a room, and the secretary's own socket for the platform's notices.
import { afterEach, beforeEach } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { socketLog, testSocketClient, waitFor as until } from '@/realtime/testSupport';
import { control, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { installChat, resetChatInstallForTests } from '../chatStartup';
import { startRealtimeSync, stopRealtimeSync } from '../incoming/realtimeSync';
import { whenChatIdle } from '../roomList/chatBackground';
import { resetChatStores } from '../roomList/scopeReset';
import { SECRETARY_DB, signedInSecretary } from '../testSupport';
import { resetWindowPanels } from '../windows/panelStore';
import { resetServiceCalls } from './callState';
import { resetIdentities } from './identityStore';

const OWNER_ACCOUNT = 'acc-demo-owner';
export const DISTRIBUTING = 'room-svc-active-03';
export const MINE = 'room-svc-active-01';
export const OWNERS = 'room-svc-active-02';
export const TEAM = 'room-demo-members';
export const DONE = 'room-svc-done-01';
export const GROUP = 'room-group-02';

export interface ServerRoom {
  sessionStatus: string;
  agentId: string | null;
  isTransfer: boolean;
  sponsorId: string | null;
}

// The platform and the shell of the running test, set before each test.
export let platform: DevPlatform;
export let shell: FakeShell;
let disconnect: () => void = () => undefined;

/** The room's service state as the platform holds it. */
export const serverRoom = (roomId: string) =>
  control<ServerRoom>(platform, 'service/room', 'POST', { roomId });

/** The room's service columns in the secretary's database. */
export const storedRoom = (roomId: string) =>
  shell.database!.raw(
    'SELECT session_status, agent_id, sponsor_id, is_transfer FROM chat_rooms WHERE id = ?',
    [roomId],
    SECRETARY_DB,
  )[0] as Record<string, unknown> | undefined;

/** The owner's own service operation on the owner's room, as the platform answers it. */
export const actAsOwner = (operation: string, reason: string) =>
  control<{ ok: boolean }>(platform, 'service/act', 'POST', {
    accountId: OWNER_ACCOUNT,
    operation,
    request: { roomId: OWNERS, reason },
  });

// a plain setter of the session's client, not a React hook
const installSocketClient = useSocketClientForTests;

/** The secretary's own socket, so the platform's notices reach the page. */
export async function connectSocket(): Promise<void> {
  const client = testSocketClient(platform);
  installSocketClient(client);
  disconnect = () => client.disconnect();
  await startSocketSession();
  await until(async () => (await socketLog(platform, 'auth:login')).length > 0);
  startRealtimeSync();
}

/** Sets up every test of the calling file as signed in on a reseeded platform, chat installed. */
export function serviceWindowFixture(): void {
  const devPlatform = withDevPlatform();

  beforeEach(async () => {
    platform = devPlatform();
    await control(platform, 'crm/reseed', 'POST');
    shell = await signedInSecretary(platform);
    resetChatStores();
    resetChatInstallForTests();
    installChat();
    await whenChatIdle();
  }, 30000);

  afterEach(() => {
    stopRealtimeSync();
    disconnect();
    disconnect = () => undefined;
    resetIdentities();
    resetServiceCalls();
    resetWindowPanels();
  });
}
