// The service flow's costs beside their floors, measured in the same run against the in-process
// dev platform and sql.js, signed in as the demo secretary:
// - 1,000 sends into a room the secretary serves through the composer's send path with the
//   ownership check installed, beside the same sends through the chat facade alone (goal: within
//   1.2x, and no ServiceRoomCheck request);
// - 2,000 Session notices over 500 service rooms until the room list shows the last one, beside
//   a bare socket.io-client listener counting the same notices (goal: within 3x).
// One run each: npm run bench -- serviceFlow
import { io } from 'socket.io-client';
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { chatRepository } from '@/chat/chatRepository';
import {
  loadRooms,
  resetChatStore,
  startRealtimeSync,
  stopRealtimeSync,
  useChatStore,
  whenChatIdle,
} from '@/chat/chatStore';
import { sendToRoom } from '@/chat/composer/sendToRoom';
import { installServiceFlow } from '@/chat/service/installService';
import { signedInSecretary } from '@/chat/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { demoLogin, socketLog, testSocketClient, waitFor } from '@/realtime/testSupport';
import { control, requestsOf, startPlatform, type DevPlatform } from '@/test/devPlatformShell';

const SENDS = 1000;
const NOTICES = 2000;
const SERVICE_ROOMS = 500;
const MINE = 'room-svc-active-01';
const SECRETARY = 'acc-demo-agent';
const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };
const took: Record<string, number> = {};
// a plain setter of the session's client, not a React hook
const installSocketClient = useSocketClientForTests;
let platform: DevPlatform;
let uninstall: () => void = () => undefined;

async function timed(name: string, run: () => Promise<void>): Promise<void> {
  const started = performance.now();
  await run();
  took[name] = performance.now() - started;
}

const ratio = (a: string, b: string) =>
  took[a] !== undefined && took[b] ? (took[a]! / took[b]!).toFixed(2) + 'x' : 'not measured';

beforeAll(async () => {
  platform = await startPlatform();
});

afterAll(async () => {
  stopRealtimeSync();
  uninstall();
  const checks = (await requestsOf(platform, 'ServiceRoomCheck')).length;
  console.info(
    `sends through the check / through the facade: ${ratio('checked', 'facade')} (goal 1.2x); ` +
      `ServiceRoomCheck requests during the sends: ${took.checks ?? checks}`,
  );
  console.info(
    `session notices until the list shows the last / bare listener: ${ratio('notices', 'bare')} (goal 3x)`,
  );
  await platform.close();
});

describe(`${SENDS} sends into a room I serve`, () => {
  const signIn = async () => {
    await signedInSecretary(platform);
    resetChatStore();
    await loadRooms();
    await whenChatIdle();
    uninstall();
    uninstall = installServiceFlow();
  };

  bench(
    'through the ownership check',
    async () => {
      await control(platform, 'requests', 'DELETE');
      await timed('checked', async () => {
        for (let i = 0; i < SENDS; i += 1) {
          const status = await sendToRoom(MINE, { text: `第 ${i} 則回覆` });
          if (status !== 'sent') throw new Error(`send ${i}: ${status}`);
        }
      });
      took.checks = (await requestsOf(platform, 'ServiceRoomCheck')).length;
    },
    { ...once, setup: signIn },
  );
  bench(
    'through the chat facade alone',
    async () => {
      await timed('facade', async () => {
        for (let i = 0; i < SENDS; i += 1)
          await chatRepository().sendMessage({
            roomId: MINE,
            type: 'text',
            text: `第 ${i} 則回覆`,
          });
      });
    },
    { ...once, setup: signIn },
  );
});

describe(`${NOTICES} Session notices over ${SERVICE_ROOMS} service rooms`, () => {
  // a third of the families is in service, a third processed, a third with the robot
  const perFamily = Math.ceil(SERVICE_ROOMS / 3);
  let roomIds: string[] = [];
  /** The open session of each room: notices of other sessions are not the room's. */
  const sessionOf: Record<string, string | null | undefined> = {};
  const lastRoom = () => roomIds[(NOTICES - 1) % roomIds.length]!;
  const notices = () =>
    Array.from({ length: NOTICES }, (_, i) => {
      const roomId = roomIds[i % roomIds.length]!;
      const final = i === NOTICES - 1;
      return {
        name: 'Lumo.Notice',
        code: 'Session',
        event: final ? 'DistributeActive' : 'AgentStart',
        tenantId: 'tenant-demo',
        content: {
          roomId,
          status: final ? 'DistributeActive' : 'AgentStart',
          sessionId: sessionOf[roomId] ?? null,
          agentId: final ? null : i % 2 === 0 ? 'emp-demo-owner' : 'emp-demo-agent',
        },
      };
    });

  bench(
    'stored and shown in the room list',
    async () => {
      await timed('notices', async () => {
        const shown = new Promise<void>((resolve) => {
          const stop = useChatStore.subscribe((state) => {
            if (
              state.rooms.find((room) => room.id === lastRoom())?.sessionStatus ===
              'DistributeActive'
            ) {
              stop();
              resolve();
            }
          });
        });
        await control(platform, 'socket/push', 'POST', {
          accountId: SECRETARY,
          payloads: notices(),
        });
        await shown;
      });
    },
    {
      ...once,
      async setup() {
        await signedInSecretary(platform);
        await control(platform, 'chat/reseed', 'POST', { perFamily });
        resetChatStore();
        await loadRooms();
        await whenChatIdle();
        // the service rooms the list holds
        roomIds = useChatStore
          .getState()
          .rooms.filter((room) => room.roomType === 'SERVICES')
          .slice(0, SERVICE_ROOMS)
          .map((room) => {
            sessionOf[room.id] = room.sessionId;
            return room.id;
          });
        console.info(`session notices over ${roomIds.length} service rooms of the list`);
        const client = testSocketClient(platform);
        installSocketClient(client);
        await startSocketSession();
        await waitFor(async () => (await socketLog(platform, 'auth:login')).length > 0);
        startRealtimeSync();
      },
    },
  );
  bench(
    'bare socket.io-client listener counting',
    async () => {
      const login = await demoLogin(platform, '912000111');
      const socket = io(`${platform.url}/lumo`, {
        path: '/socketio/socket.io',
        transports: ['websocket'],
        forceNew: true,
      });
      let count = 0;
      let done: () => void = () => undefined;
      const finished = new Promise<void>((resolve) => (done = resolve));
      socket.on('message', (_payload: unknown, ack?: (answer: unknown) => void) => {
        ack?.({ ack: true });
        count += 1;
        if (count === NOTICES) done();
      });
      socket.emit('auth:login', {
        tokenId: login.token,
        tenantId: 'tenant-demo',
        deviceId: 'bench',
      });
      await new Promise<void>((resolve) => socket.on('connect', () => resolve()));
      await new Promise((resolve) => setTimeout(resolve, 50));
      await timed('bare', async () => {
        await control(platform, 'socket/push', 'POST', {
          accountId: login.accountId,
          payloads: notices,
        });
        await finished;
      });
      socket.close();
    },
    once,
  );
});
