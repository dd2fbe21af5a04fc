// Following a knowledge submission's processing task: polled at once, then every 2000 ms, until
// it completes, fails or 150 polls have passed.
import type { TaskProgress } from './robotRecords';

export const POLL_INTERVAL_MS = 2000;
export const MAX_POLLS = 150;

export type TaskEnd = 'completed' | 'failed' | 'unfinished';

const sleep = (ms: number) => new Promise<void>((resolve) => setTimeout(resolve, ms));

/** Resolves how the task ended; a polling error rejects. `stopped` ends it early (tab left). */
export async function followTask(
  poll: () => Promise<TaskProgress>,
  onProgress: (progress: TaskProgress) => void,
  options: { wait?: (ms: number) => Promise<void>; stopped?: () => boolean } = {},
): Promise<TaskEnd> {
  const wait = options.wait ?? sleep;
  for (let count = 1; count <= MAX_POLLS; count += 1) {
    if (options.stopped?.()) return 'unfinished';
    const progress = await poll();
    onProgress(progress);
    if (progress.failed) return 'failed';
    if (progress.completed) return 'completed';
    if (count < MAX_POLLS) await wait(POLL_INTERVAL_MS);
  }
  return 'unfinished';
}
