// The real-time channel's local writes beside their floors, measured in the same run:
// - replaying 10 000 missed favourite notices (100 a page) into sql.js, beside fetching and
//   cleaning the same pages through graphqlRequest alone (goal: within 2x; peak heap growth
//   is printed);
// - a burst of 2 000 live pushes written locally, beside a bare socket.io-client listener that
//   only counts them (goal: within 2x).
// One run each: npm run bench -- realtime
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { graphqlRequest } from '@/api/graphqlClient';
import { registerSessionAccess } from '@/api/sessionAccess';
import { getAccountDb, getDbClient, resetDbLayerForTests } from '@/db/dbLayer';
import { operationCatalogue } from '@/graphql/catalogue';
import { createCustomerListener } from '@/realtime/customerListener';
import { createOfflineReplay } from '@/realtime/offlineReplay';
import { cleanOfflineMessages, listOfflineMessages } from '@/realtime/offlineServer';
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

async function seedNotices(): Promise<void> {
  await control(platform, 'offline/page-size', 'POST', { pageSize: 100 });
  // the set-up may run more than once before a task: seed an empty queue only
  const waiting = await control<unknown[]>(platform, `offline?onlineId=${login.onlineId}`);
  if (waiting.length > 0) return;
  const items = Array.from({ length: NOTICES }, (_, i) => ({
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
});

afterAll(async () => {
  registerSessionAccess(null);
  await platform.close();
});

describe(`replay of ${NOTICES} missed notices`, () => {
  bench(
    'replay written into sql.js',
    async () => {
      const db = await freshDatabase();
      const writes: Promise<void>[] = [];
      const listener = createCustomerListener({
        db: async () => db,
        scope: () => ({ userId: login.accountId, serviceNumberId: 'sn-demo-boss' }),
      });
      const replay = createOfflineReplay({
        listOfflineMessages,
        cleanOfflineMessages,
        dispatchEnvelope: (envelope) => void writes.push(listener(envelope)),
      });
      await withHeapPeak('replay', async () => {
        await replay.replay(login.onlineId, 'tenant-demo');
        await Promise.all(writes);
      });
      const [row] = await db.query<{ count: number }>(
        'SELECT COUNT(1) AS count FROM client_favorites',
      );
      if (row.count !== NOTICES) throw new Error(`replay wrote ${row.count} favourites`);
    },
    { ...once, setup: seedNotices },
  );
  bench(
    'pages fetched and cleaned through graphqlRequest',
    async () => {
      const { offlineMessageList: list, offlineMessageClean: clean } =
        operationCatalogue.accountLogin;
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
      if (seen !== NOTICES) throw new Error(`floor saw ${seen} notices`);
    },
    { ...once, setup: seedNotices },
  );
});

describe(`burst of ${BURST} live pushes`, () => {
  const payloads = Array.from({ length: BURST }, (_, i) => favorite(i));

  bench(
    'written locally through the socket client',
    async () => {
      const db = await freshDatabase();
      const client = testSocketClient(platform);
      const listener = createCustomerListener({
        db: async () => db,
        scope: () => ({ userId: login.accountId, serviceNumberId: 'sn-demo-boss' }),
      });
      let written = 0;
      let done: () => void = () => undefined;
      const finished = new Promise<void>((resolve) => (done = resolve));
      client.on('socket:message', async (envelope: SocketEnvelope) => {
        await listener(envelope);
        written += 1;
        if (written === BURST) done();
      });
      client.connectAuthenticated(socketAuth(login.token, login.onlineId), 'tenant-demo');
      await new Promise<void>((resolve) =>
        client.subscribeConnectionState((c) => c.current === 'connected' && resolve()),
      );
      await new Promise((resolve) => setTimeout(resolve, 50));
      await control(platform, 'socket/push', 'POST', { accountId: login.accountId, payloads });
      await finished;
      client.disconnect();
    },
    once,
  );
  bench(
    'bare socket.io-client listener counting',
    () => countedByBareSocket(platform, login, payloads),
    once,
  );
});
