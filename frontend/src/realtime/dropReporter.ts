// Rate-limited warning for pushes that are dropped: at most one line per interval, which counts
// the drops it did not report.
import { createLogger, type Logger } from '@/lib/logger';
import { describePayload } from './socketEnvelope';

export const DROP_REPORT_INTERVAL_MS = 60_000;

export interface DropReporter {
  report(reason: string, payload: unknown): void;
}

export function createDropReporter(
  log: Logger = createLogger('Socket'),
  now: () => number = Date.now,
  intervalMs = DROP_REPORT_INTERVAL_MS,
): DropReporter {
  let lastAt = Number.NEGATIVE_INFINITY;
  let unreported = 0;
  return {
    report(reason, payload) {
      const at = now();
      if (at - lastAt < intervalMs) {
        unreported += 1;
        return;
      }
      const { type, size } = describePayload(payload);
      const others = unreported;
      lastAt = at;
      unreported = 0;
      log.warn('dropped malformed push', { reason, type, size, othersSinceLastReport: others });
    },
  };
}
