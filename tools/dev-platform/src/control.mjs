// Switchable failure modes and the request log, driven through /__control (loopback callers only).

// The request log keeps the latest entries only, so a long run does not grow without bound.
export const REQUEST_LOG_LIMIT = 1000;

export const FAILURE_KINDS = new Set(['refusal', 'errors', 'http401', 'http403', 'slow', 'stall', 'endless']);

export function createControl() {
  let failures = [];
  const requests = [];

  return {
    requests,
    log(entry) {
      requests.push({ at: Date.now(), ...entry });
      if (requests.length > REQUEST_LOG_LIMIT) requests.splice(0, requests.length - REQUEST_LOG_LIMIT);
    },
    clearLog() {
      requests.length = 0;
    },
    /** { kind, operationName? | path?, times?, msg?, code?, status?, delayMs? } */
    addFailure(failure) {
      if (!FAILURE_KINDS.has(failure?.kind)) throw new Error(`unknown failure kind: ${failure?.kind}`);
      failures.push({ times: Infinity, ...failure });
    },
    clearFailures() {
      failures = [];
    },
    /** The failure that applies to this request, counted down; null when none. */
    takeFailure({ operationName, path }) {
      const found = failures.find(
        (f) =>
          (f.operationName === undefined || f.operationName === operationName) &&
          (f.path === undefined || (path ?? '').startsWith(f.path)) &&
          (f.operationName !== undefined || f.path !== undefined || operationName !== undefined),
      );
      if (!found) return null;
      found.times -= 1;
      if (found.times <= 0) failures = failures.filter((f) => f !== found);
      return found;
    },
  };
}

export function isLoopback(address) {
  return address === '127.0.0.1' || address === '::1' || address === '::ffff:127.0.0.1';
}
