// The service flow's send path beside its floor, measured in the same run against the in-process
// dev platform and sql.js, signed in as the demo secretary: 1,000 sends into a room the secretary
// serves through the composer's send path with the ownership check installed, beside the same
// sends through the chat facade alone, the two taking turns by hundreds (goal: within 1.2x, and
// no ServiceRoomCheck request);
// 2,000 "Session" notices over 500 service rooms pushed to the signed-in page until its room list
// shows the last, beside a bare socket.io-client listener that only counts them (goal: 3x).
// One run each: npm run bench -- serviceFlow
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { chatRepository } from '@/chat/chatRepository';
import {
  knownRoom,
  loadRooms,
  resetChatStore,
  startRealtimeSync,
  stopRealtimeSync,
  whenChatIdle,
} from '@/chat/chatStore';
import { sendToRoom } from '@/chat/composer/sendToRoom';
import { installServiceFlow } from '@/chat/service/installService';
import { signedInSecretary } from '@/chat/testSupport';
import { startSocketSession, useSocketClientForTests } from '@/realtime/socketSession';
import { demoLogin, socketLog, testSocketClient, waitFor } from '@/realtime/testSupport';
import { control, requestsOf, startPlatform, type DevPlatform } from '@/test/devPlatformShell';
import { countedByBareSocket } from './bareSocket';

const SENDS = 1000;
const WARM_UP = 100;
// the two ways take turns, so that whatever slows the process for a while slows both alike
const ROUNDS = 10;
const NOTICES = 2000;
const SERVICE_ROOMS = 500;
const SECRETARY_MOBILE = '912000111';
const SECRETARY = 'acc-demo-agent';
// a plain setter of the session's client, not a React hook
const installSocketClient = useSocketClientForTests;
const MINE = 'room-svc-active-01';
const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };
const took: Record<string, number> = {};
let platform: DevPlatform;
let uninstall: () => void = () => undefined;

/** Adds the time `run` takes to `name`'s total. */
async function timed(name: string, run: () => Promise<void>): Promise<void> {
  const started = performance.now();
  await run();
  took[name] = (took[name] ?? 0) + performance.now() - started;
}

const ratio = (a: string, b: string) =>
  took[a] !== undefined && took[b]
    ? `${(took[a]! / took[b]!).toFixed(2)}x (${took[a]!.toFixed(0)} ms / ${took[b]!.toFixed(0)} ms)`
    : 'not measured';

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
    `${NOTICES} Session notices until the list shows the last / a bare listener: ` +
      `${ratio('notices', 'bare')} (goal 3x)`,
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
    // both ways start as warm: the code of each path has run before the timed sends
    for (let i = 0; i < WARM_UP; i += 1) {
      await sendToRoom(MINE, { text: `預熱 ${i}` });
      await chatRepository().sendMessage({ roomId: MINE, type: 'text', text: `預熱 ${i}` });
    }
  };

  const checked = (from: number) =>
    timed('checked', async () => {
      for (let i = from; i < from + SENDS / ROUNDS; i += 1) {
        const status = await sendToRoom(MINE, { text: `第 ${i} 則回覆` });
        if (status !== 'sent') throw new Error(`send ${i}: ${status}`);
      }
    });
  const facade = (from: number) =>
    timed('facade', async () => {
      for (let i = from; i < from + SENDS / ROUNDS; i += 1)
        await chatRepository().sendMessage({ roomId: MINE, type: 'text', text: `第 ${i} 則回覆` });
    });

  bench(
    'through the ownership check, in turns with the chat facade alone',
    async () => {
      took.checks = 0;
      for (let round = 0; round < ROUNDS; round += 1) {
        const from = (round * SENDS) / ROUNDS;
        // each way goes first in every other round
        if (round % 2 === 1) await facade(from);
        await control(platform, 'requests', 'DELETE');
        await checked(from);
        took.checks += (await requestsOf(platform, 'ServiceRoomCheck')).length;
        if (round % 2 === 0) await facade(from);
      }
    },
    { ...once, setup: signIn },
  );
});

/** Notice `i` of the burst: rooms in turn, each handed between distributing and served. */
function sessionNotice(i: number) {
  const roomId = `room-svc-active-${String((i % SERVICE_ROOMS) + 1).padStart(2, '0')}`;
  const served = Math.floor(i / SERVICE_ROOMS) % 2 === 0;
  const status = served ? 'AgentActive' : 'DistributeActive';
  return {
    name: 'Lumo.Notice',
    code: 'Session',
    event: status,
    tenantId: 'tenant-demo',
    content: {
      roomId,
      status,
      sessionId: `session-bench-${i}`,
      agentId: served ? `emp-bench-${i}` : null,
      agentName: null,
      sponsorId: null,
      reason: null,
    },
  };
}

describe(`${NOTICES} Session notices over ${SERVICE_ROOMS} service rooms`, () => {
  const payloads = Array.from({ length: NOTICES }, (_, i) => sessionNotice(i));
  const last = payloads[NOTICES - 1]!.content;
  let disconnect: () => void = () => undefined;

  bench(
    'until the room list shows the last',
    async () => {
      await timed('notices', async () => {
        await control(platform, 'socket/push', 'POST', { accountId: SECRETARY, payloads });
        await waitFor(() => knownRoom(last.roomId)?.sessionId === last.sessionId, 600_000);
      });
      stopRealtimeSync();
      disconnect();
    },
    {
      ...once,
      setup: async () => {
        await signedInSecretary(platform, SECRETARY_MOBILE);
        await control(platform, 'chat/reseed', 'POST', { perFamily: SERVICE_ROOMS });
        resetChatStore();
        const client = testSocketClient(platform);
        installSocketClient(client);
        disconnect = () => client.disconnect();
        await loadRooms();
        await whenChatIdle();
        uninstall();
        uninstall = installServiceFlow();
        await startSocketSession();
        await waitFor(async () => (await socketLog(platform, 'auth:login')).length > 0, 30_000);
        startRealtimeSync();
      },
    },
  );
  bench(
    'a bare socket.io-client listener counting',
    async () => {
      const login = await demoLogin(platform, SECRETARY_MOBILE);
      await countedByBareSocket(platform, login, payloads, (run) => timed('bare', run));
    },
    once,
  );
});
