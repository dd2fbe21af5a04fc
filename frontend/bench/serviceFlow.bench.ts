// The service flow's send path beside its floor, measured in the same run against the in-process
// dev platform and sql.js, signed in as the demo secretary: 1,000 sends into a room the secretary
// serves through the composer's send path with the ownership check installed, beside the same
// sends through the chat facade alone (goal: within 1.2x, and no ServiceRoomCheck request).
// One run each: npm run bench -- serviceFlow
import { afterAll, beforeAll, bench, describe } from 'vitest';
import { chatRepository } from '@/chat/chatRepository';
import { loadRooms, resetChatStore, stopRealtimeSync, whenChatIdle } from '@/chat/chatStore';
import { sendToRoom } from '@/chat/composer/sendToRoom';
import { installServiceFlow } from '@/chat/service/installService';
import { signedInSecretary } from '@/chat/testSupport';
import { control, requestsOf, startPlatform, type DevPlatform } from '@/test/devPlatformShell';

const SENDS = 1000;
const MINE = 'room-svc-active-01';
const once = { iterations: 1, time: 0, warmupIterations: 0, warmupTime: 0 };
const took: Record<string, number> = {};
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
