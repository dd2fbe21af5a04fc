// The service flow's send path beside its floor, measured in the same run against the in-process
// dev platform and sql.js, signed in as the demo secretary: 1,000 sends into a room the secretary
// serves through the composer's send path with the ownership check installed, beside the same
// sends through the chat facade alone, the two taking turns by hundreds (goal: within 1.2x, and
// no ServiceRoomCheck request);
// 2,000 "Session" notices over 500 service rooms pushed to the signed-in page until its room list
// shows the last: with none of the rooms stored, beside a bare socket.io-client listener that acks
// each push and asks the server for each room it has not seen, as the page must (goal: 1.5x); and
// with every room stored and held by the list (after an unmeasured burst), beside a bare listener
// that acks (goal: 2x).
// One run each: npm run bench -- serviceFlow
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { callOperationEnvelopes } from '@/api/operationCall';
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
import { operationCatalogue } from '@/graphql/catalogue';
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
/** As the page asks for rooms it does not hold: so many to a request, so many requests at once. */
const ROOMS_PER_REQUEST = 50;
const SNAPSHOT_REQUESTS = 4;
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
    `${NOTICES} Session notices, no room stored, until the list shows the last / a bare listener ` +
      `acking and asking for each new room: ${ratio('cold', 'coldBare')} (goal 1.5x)`,
  );
  console.info(
    `${NOTICES} Session notices, every room stored, until the list shows the last / a bare ` +
      `listener acking: ${ratio('warm', 'warmBare')} (goal 2x)`,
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

/** Notice `i` of the burst `tag`: rooms in turn, each handed between distributing and served. */
function sessionNotice(tag: string, i: number) {
  const roomId = serviceRoom(i);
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
      sessionId: `session-${tag}-${i}`,
      agentId: served ? `emp-bench-${i}` : null,
      agentName: null,
      sponsorId: null,
      reason: null,
    },
  };
}

const serviceRoom = (i: number) =>
  `room-svc-active-${String((i % SERVICE_ROOMS) + 1).padStart(2, '0')}`;
const burstOf = (tag: string) => Array.from({ length: NOTICES }, (_, i) => sessionNotice(tag, i));
const lastOf = (payloads: ReadonlyArray<ReturnType<typeof sessionNotice>>) =>
  payloads[NOTICES - 1]!.content;

/**
 * The floor's snapshot fetches: each room not seen before is asked of the server as the page asks
 * for the rooms it does not hold (the same request, the same rooms to a request, as many requests
 * side by side); settles once every room seen so far is answered.
 */
function snapshotFetcher(): (payload: unknown) => Promise<void> {
  const seen = new Set<string>();
  const waiting: string[] = [];
  let inFlight = 0;
  let idle: Promise<void> = Promise.resolve();
  let settle: () => void = () => undefined;
  const pump = () => {
    while (inFlight < SNAPSHOT_REQUESTS && waiting.length > 0) {
      const ids = waiting.splice(0, ROOMS_PER_REQUEST);
      inFlight += 1;
      void callOperationEnvelopes(
        operationCatalogue.chatRooms.roomItem.operationName,
        ids.map((roomId) => ({ request: { roomId } })),
      ).finally(() => {
        inFlight -= 1;
        pump();
        if (inFlight === 0 && waiting.length === 0) settle();
      });
    }
  };
  return (payload) => {
    const roomId = (payload as { content?: { roomId?: string } }).content?.roomId;
    if (roomId && !seen.has(roomId)) {
      seen.add(roomId);
      if (inFlight === 0 && waiting.length === 0)
        idle = new Promise((resolve) => (settle = resolve));
      waiting.push(roomId);
      // the rooms of one turn of the socket go out together
      queueMicrotask(pump);
    }
    return idle;
  };
}

/**
 * The page signed in with the service flow and the real-time channel running over the reseeded
 * service rooms; with `warm`, one unmeasured burst first, so that every room the notices name is
 * stored and held by the list.
 */
async function signedInForNotices(warm: boolean): Promise<() => void> {
  await signedInSecretary(platform, SECRETARY_MOBILE);
  await control(platform, 'chat/reseed', 'POST', { perFamily: SERVICE_ROOMS });
  resetChatStore();
  const client = testSocketClient(platform);
  installSocketClient(client);
  await loadRooms();
  await whenChatIdle();
  uninstall();
  uninstall = installServiceFlow();
  await startSocketSession();
  await waitFor(async () => (await socketLog(platform, 'auth:login')).length > 0, 30_000);
  startRealtimeSync();
  if (warm) {
    const warmUp = burstOf('warm-up');
    const last = lastOf(warmUp);
    await control(platform, 'socket/push', 'POST', { accountId: SECRETARY, payloads: warmUp });
    await waitFor(() => knownRoom(last.roomId)?.sessionId === last.sessionId, 600_000);
    await whenChatIdle();
  }
  return () => {
    stopRealtimeSync();
    client.disconnect();
  };
}

/** The timed burst `tag` until the list shows its last notice's session. */
async function noticesShown(name: string, tag: string): Promise<void> {
  const payloads = burstOf(tag);
  const last = lastOf(payloads);
  await timed(name, async () => {
    await control(platform, 'socket/push', 'POST', { accountId: SECRETARY, payloads });
    await waitFor(() => knownRoom(last.roomId)?.sessionId === last.sessionId, 600_000);
  });
}

describe(`${NOTICES} Session notices over ${SERVICE_ROOMS} service rooms, none stored`, () => {
  let stop: () => void = () => undefined;

  bench(
    'until the room list shows the last',
    async () => {
      await noticesShown('cold', 'cold');
      stop();
    },
    { ...once, setup: async () => void (stop = await signedInForNotices(false)) },
  );
  bench(
    'a bare socket.io-client listener acking and asking for each new room',
    async () => {
      const login = await demoLogin(platform, SECRETARY_MOBILE);
      await countedByBareSocket(
        platform,
        login,
        burstOf('cold-bare'),
        (run) => timed('coldBare', run),
        {
          ack: true,
          each: snapshotFetcher(),
        },
      );
    },
    {
      ...once,
      setup: () => control(platform, 'chat/reseed', 'POST', { perFamily: SERVICE_ROOMS }),
    },
  );
});

describe(`${NOTICES} Session notices over ${SERVICE_ROOMS} service rooms, every one stored`, () => {
  let stop: () => void = () => undefined;

  bench(
    'until the room list shows the last',
    async () => {
      await noticesShown('warm', 'warm');
      stop();
    },
    { ...once, setup: async () => void (stop = await signedInForNotices(true)) },
  );
  bench(
    'a bare socket.io-client listener acking',
    async () => {
      const login = await demoLogin(platform, SECRETARY_MOBILE);
      await countedByBareSocket(
        platform,
        login,
        burstOf('warm-bare'),
        (run) => timed('warmBare', run),
        {
          ack: true,
        },
      );
    },
    once,
  );
});
