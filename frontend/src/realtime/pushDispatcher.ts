// Hands every envelope of the channel to the subscribers of the pushes it is (./pushCatalogue.ts),
// content read, and to the subscribers of every envelope. Each subscriber runs on its own: a throw
// or a rejection is logged and the others still get the push. A push whose content cannot be read
// is reported (rate-limited) and reaches none of its subscribers; an envelope that is no push of
// the catalogue reaches the subscribers of every envelope only.
import { createLogger, type Logger } from '@/lib/logger';
import { createDropReporter, type DropReporter } from './dropReporter';
import { readEnvelope, type Push, type PushKey } from './pushCatalogue';
import type { SocketEnvelope } from './socketEnvelope';

export type PushHandler<K extends PushKey> = (push: Push<K>) => unknown;
/** A subscriber of every envelope; `keys` are the pushes the envelope is by code, event and name. */
export type EveryEnvelopeHandler = (
  envelope: SocketEnvelope,
  keys: ReadonlySet<PushKey>,
) => unknown;
export type Unsubscribe = () => void;

export interface PushSubscriptions {
  on<K extends PushKey>(keys: K | readonly K[], handler: PushHandler<K>): Unsubscribe;
  onEvery(handler: EveryEnvelopeHandler): Unsubscribe;
}

export interface PushDispatcherOptions {
  log?: Logger;
  drops?: DropReporter;
}

type AnyHandler = (push: Push) => unknown;

export class PushDispatcher implements PushSubscriptions {
  private readonly byKey = new Map<PushKey, Set<AnyHandler>>();
  private readonly every = new Set<EveryEnvelopeHandler>();
  private readonly log: Logger;
  private readonly drops: DropReporter;

  constructor(options: PushDispatcherOptions = {}) {
    this.log = options.log ?? createLogger('Push');
    this.drops = options.drops ?? createDropReporter(this.log);
  }

  on<K extends PushKey>(keys: K | readonly K[], handler: PushHandler<K>): Unsubscribe {
    const list: readonly K[] = typeof keys === 'string' ? [keys] : keys;
    const stored = handler as AnyHandler;
    for (const key of list) {
      let handlers = this.byKey.get(key);
      if (!handlers) {
        handlers = new Set();
        this.byKey.set(key, handlers);
      }
      handlers.add(stored);
    }
    return () => {
      for (const key of list) this.byKey.get(key)?.delete(stored);
    };
  }

  onEvery(handler: EveryEnvelopeHandler): Unsubscribe {
    this.every.add(handler);
    return () => {
      this.every.delete(handler);
    };
  }

  /** Delivers an envelope; settles once every subscriber's work has (it never rejects). */
  dispatch(envelope: SocketEnvelope): Promise<void> {
    const reading = readEnvelope(envelope);
    const keys = new Set<PushKey>([
      ...reading.pushes.map((push) => push.key),
      ...reading.malformed,
    ]);
    const work: Promise<void>[] = [];
    for (const handler of [...this.every]) {
      work.push(this.run(envelope, () => handler(envelope, keys)));
    }
    for (const key of reading.malformed) {
      if (this.byKey.get(key)?.size)
        this.drops.report(`malformed content of ${key}`, envelope.content);
    }
    if (keys.size === 0) {
      this.log.debug('push of no known kind', { code: envelope.code, event: envelope.event });
    }
    for (const push of reading.pushes) {
      for (const handler of [...(this.byKey.get(push.key) ?? [])]) {
        work.push(this.run(envelope, () => handler(push)));
      }
    }
    return Promise.all(work).then(() => undefined);
  }

  private async run(envelope: SocketEnvelope, handler: () => unknown): Promise<void> {
    try {
      await handler();
    } catch (error) {
      this.log.error(
        'push subscriber failed',
        { code: envelope.code, event: envelope.event },
        error,
      );
    }
  }
}
