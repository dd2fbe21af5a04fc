// What the incoming pipeline starts and does not wait for (sounds, desktop notifications, reads,
// room refreshes), so that a caller can wait until every message handed to it is fully handled.
import { createRunningWork } from '@/lib/runningWork';

const work = createRunningWork();

export const trackIncoming = work.track;

/** Resolves once nothing an incoming message started is still running. */
export const whenIncomingIdle = work.whenIdle;
