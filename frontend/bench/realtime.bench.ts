// The real-time channel's local writes beside their floors, measured in the same run:
// - replaying 10 000 missed favourite notices (100 a page) into sql.js, beside fetching and
//   cleaning the same pages through graphqlRequest alone (goal: within 2x; peak heap growth
//   is printed);
// - a burst of 2 000 live pushes written locally, beside a bare socket.io-client listener that
//   only counts them (goal: within 2x).
// Both ways of each pair first run a warm-up round (a full burst, twenty pages), so that neither
// pays alone for the first run of the code they share, and the database is opened before the timed
// run, as the page has its own open before any notice arrives. One run each:
// npm run bench -- realtime
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { graphqlRequest } from '@/api/graphqlClient';
import { registerSessionAccess } from '@/api/sessionAccess';
import { getAccountDb, getDbClient, resetDbLayerForTests } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { operationCatalogue } from '@/graphql/catalogue';
import { subscribeCustomerPushes } from '@/crm/customerPushes';
import { createOfflineReplay } from '@/realtime/offlineReplay';
import { cleanOfflineMessages, listOfflineMessages } from '@/realtime/offlineServer';
import { PushDispatcher } from '@/realtime/pushDispatcher';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { demoLogin, socketAuth, testSocketClient } from '@/realtime/testSupport';
import {
  control,
  installPlatformShell,
  startPlatform,
  type DevPlatform,
} from '@/test/devPlatformShell';
import { countedByBareSocket } from './bareSocket';

const NOTICES = 10_000;
const BURST = 2_000;
/** Notices, and pushes, that each way runs through once before the timed runs. */
const WARM_UP = 2_000;
const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };
let platform: DevPlatform;
let login: { token: string; onlineId: string; accountId: string };

const favorite = (i: number) => ({
  name: 'Lumo.Notice',
  code: 'Favorite',
  event: 'Add',
  content: {
    objectId: `client-${i}`,
    ownerId: 'acc-demo-owner',
    serviceNumberId: 'sn-demo-boss',
    createTime: i,
  },
});

const payloads = Array.from({ length: BURST }, (_, i) => favorite(i));

async function seedNotices(count = NOTICES): Promise<void> {
  await control(platform, 'offline/page-size', 'POST', { pageSize: 100 });
  // the set-up may run more than once before a task: seed an empty queue only
  const waiting = await control<unknown[]>(platform, `offline?onlineId=${login.onlineId}`);
  if (waiting.length > 0) return;
  const items = Array.from({ length: count }, (_, i) => ({
    id: `n-${i}`,
    createTime: i + 1,
    sequence: i,
    data: JSON.stringify(favorite(i)),
  }));
  await control(platform, 'offline/seed', 'POST', { onlineId: login.onlineId, items });
}

async function freshDatabase() {
  resetDbLayerForTests();
  await installPlatformShell(platform);
  await getDbClient(login.accountId);
  return getAccountDb(login.accountId);
}

/** Samples the heap while `run` goes; prints the growth over the start. */
async function withHeapPeak(label: string, run: () => Promise<void>): Promise<void> {
  const start = process.memoryUsage().heapUsed;
  let peak = start;
  const timer = setInterval(() => {
    peak = Math.max(peak, process.memoryUsage().heapUsed);
  }, 10);
  try {
    await run();
  } finally {
    clearInterval(timer);
    peak = Math.max(peak, process.memoryUsage().heapUsed);
    console.info(`${label}: peak heap growth ${((peak - start) / 1024 / 1024).toFixed(1)} MiB`);
  }
}

beforeAll(async () => {
  platform = await startPlatform();
  await installPlatformShell(platform);
  login = await demoLogin(platform);
  registerSessionAccess({
    getToken: () => login.token,
    isAuthenticated: () => true,
    getAccountId: () => login.accountId,
    getTenantId: () => 'tenant-demo',
    logout: () => undefined,
  });
  // (hooks of a describe block do not run in benchmark mode)
  await seedNotices(WARM_UP);
  await replayInto(await freshDatabase());
  await seedNotices(WARM_UP);
  await fetchAndClean();
  const warmUp = payloads.slice(0, WARM_UP);
  await writtenThroughSocketClient(await freshDatabase(), warmUp);
  await countedByBareSocket(platform, login, warmUp);
});

afterAll(async () => {
  registerSessionAccess(null);
  await platform.close();
});

/** The page's way to the customer notices: a push dispatcher with them subscribed, over `db`. */
function customerListener(db: DbClient): (envelope: SocketEnvelope) => Promise<void> {
  const pushes = new PushDispatcher();
  subscribeCustomerPushes(pushes, {
    db: async () => db,
    scope: () => ({ userId: login.accountId, serviceNumberId: 'sn-demo-boss' }),
  });
  return (envelope) => pushes.dispatch(envelope);
}

/** Replays the waiting notices through the customer listener into `db`; answers the favourites. */
async function replayInto(db: DbClient): Promise<number> {
  const writes: Promise<void>[] = [];
  const listener = customerListener(db);
  const replay = createOfflineReplay({
    listOfflineMessages,
    cleanOfflineMessages,
    dispatchEnvelope: (envelope) => void writes.push(listener(envelope)),
  });
  await replay.replay(login.onlineId, 'tenant-demo');
  await Promise.all(writes);
  const [row] = await db.query<{ count: number }>('SELECT COUNT(1) AS count FROM client_favorites');
  return row?.count ?? 0;
}

/** Fetches and cleans the waiting pages through graphqlRequest alone; answers the notices seen. */
async function fetchAndClean(): Promise<number> {
  const { offlineMessageList: list, offlineMessageClean: clean } = operationCatalogue.accountLogin;
  let refreshTime = 0;
  let seen = 0;
  for (;;) {
    const request = { key: login.onlineId, refreshTime };
    const answer = await graphqlRequest<{
      offlineMessageList: {
        data: { items: unknown[]; refreshTime: number; hasNextPage: boolean };
      };
    }>({ operationName: list.operationName, query: list.query, variables: { request } });
    const page = answer.offlineMessageList.data;
    seen += page.items.length;
    await graphqlRequest({
      operationName: clean.operationName,
      query: clean.query,
      variables: { request: { key: login.onlineId, refreshTime: page.refreshTime } },
    });
    if (!page.hasNextPage || page.refreshTime <= refreshTime) break;
    refreshTime = page.refreshTime;
  }
  return seen;
}

describe(`replay of ${NOTICES} missed notices`, () => {
  let db: DbClient;

  bench(
    'replay written into sql.js',
    async () => {
      let written = 0;
      await withHeapPeak('replay', async () => {
        written = await replayInto(db);
      });
      if (written !== NOTICES) throw new Error(`replay wrote ${written} favourites`);
    },
    {
      ...once,
      setup: async () => {
        await seedNotices();
        db = await freshDatabase();
      },
    },
  );
  bench(
    'pages fetched and cleaned through graphqlRequest',
    async () => {
      const seen = await fetchAndClean();
      if (seen !== NOTICES) throw new Error(`floor saw ${seen} notices`);
    },
    { ...once, setup: () => seedNotices() },
  );
});

/**
 * Connects a page's socket client whose customer listener writes into `db`, then pushes `payloads`
 * to the account and waits until every one is written.
 */
async function writtenThroughSocketClient(
  db: DbClient,
  payloads: readonly unknown[],
): Promise<void> {
  const client = testSocketClient(platform);
  const listener = customerListener(db);
  let written = 0;
  let done: () => void = () => undefined;
  const finished = new Promise<void>((resolve) => (done = resolve));
  client.on('socket:message', async (envelope: SocketEnvelope) => {
    await listener(envelope);
    written += 1;
    if (written === payloads.length) done();
  });
  try {
    client.connectAuthenticated(socketAuth(login.token, login.onlineId), 'tenant-demo');
    await new Promise<void>((resolve) =>
      client.subscribeConnectionState((c) => c.current === 'connected' && resolve()),
    );
    await new Promise((resolve) => setTimeout(resolve, 50));
    await control(platform, 'socket/push', 'POST', { accountId: login.accountId, payloads });
    await finished;
  } finally {
    client.disconnect();
  }
}

describe(`burst of ${BURST} live pushes`, () => {
  let db: DbClient;

  bench(
    'written locally through the socket client',
    async () => {
      await writtenThroughSocketClient(db, payloads);
      const [row] = await db.query<{ count: number }>(
        'SELECT COUNT(1) AS count FROM client_favorites',
      );
      if (row?.count !== BURST) throw new Error(`the burst wrote ${row?.count} favourites`);
    },
    {
      ...once,
      setup: async () => {
        db = await freshDatabase();
      },
    },
  );
  bench(
    'bare socket.io-client listener counting',
    // declared async, so that the runner does not call it once more to see what it answers
    async () => {
      await countedByBareSocket(platform, login, payloads);
    },
    once,
  );
});
