// Handlers kept by event name. Each runs isolated: a throw or a rejected promise is logged and
// the other handlers still run.
import type { Logger } from '@/lib/logger';

export type SocketHandler = (...args: unknown[]) => unknown;

function isPromiseLike(value: unknown): value is PromiseLike<unknown> {
  return Boolean(value) && typeof (value as { then?: unknown }).then === 'function';
}

export function runIsolated(
  log: Logger,
  event: string,
  handler: SocketHandler,
  args: unknown[],
): void {
  try {
    const result = handler(...args);
    if (isPromiseLike(result)) {
      result.then(undefined, (error: unknown) => log.error('listener failed', { event }, error));
    }
  } catch (error) {
    log.error('listener failed', { event }, error);
  }
}

export class HandlerSet {
  private readonly byName = new Map<string, Map<SocketHandler, SocketHandler>>();

  constructor(private readonly log: Logger) {}

  /** Adds a handler and answers its isolated form (the one to attach to a socket). */
  add(event: string, handler: SocketHandler): SocketHandler {
    let handlers = this.byName.get(event);
    if (!handlers) {
      handlers = new Map();
      this.byName.set(event, handlers);
    }
    const existing = handlers.get(handler);
    if (existing) return existing;
    const isolated: SocketHandler = (...args) => runIsolated(this.log, event, handler, args);
    handlers.set(handler, isolated);
    return isolated;
  }

  /** Removes a handler and answers its isolated form, if it was there. */
  remove(event: string, handler: SocketHandler): SocketHandler | undefined {
    const handlers = this.byName.get(event);
    const isolated = handlers?.get(handler);
    handlers?.delete(handler);
    return isolated;
  }

  entries(): Array<[string, SocketHandler]> {
    const all: Array<[string, SocketHandler]> = [];
    for (const [event, handlers] of this.byName) {
      for (const isolated of handlers.values()) all.push([event, isolated]);
    }
    return all;
  }

  dispatch(event: string, ...args: unknown[]): void {
    for (const isolated of [...(this.byName.get(event)?.values() ?? [])]) isolated(...args);
  }
}
