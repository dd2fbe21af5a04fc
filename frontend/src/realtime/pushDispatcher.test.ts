// The push dispatcher: which subscribers an envelope reaches, with what content, and what is
// reported when the envelope is no push of the catalogue or its content cannot be read.
import { describe, expect, it, vi } from 'vitest';
import type { Logger } from '@/lib/logger';
import type { DropReporter } from './dropReporter';
import { PUSHES, type PushKey } from './pushCatalogue';
import { PushDispatcher } from './pushDispatcher';
import type { SocketEnvelope } from './socketEnvelope';

const MESSAGE = 'Lumo.Message';
const NOTICE = 'Lumo.Notice';

const envelope = (
  name: string,
  code: string,
  event: string,
  content: unknown = {},
): SocketEnvelope => ({ name, code, event, content });

function silentLog(): Logger & { debug: ReturnType<typeof vi.fn> } {
  return { debug: vi.fn(), info: vi.fn(), warn: vi.fn(), error: vi.fn() } as never;
}

/** A dispatcher with a subscriber on every key of the catalogue and one on every envelope. */
function everySubscribed() {
  const log = silentLog();
  const drops: Array<{ reason: string; payload: unknown }> = [];
  const reporter: DropReporter = { report: (reason, payload) => drops.push({ reason, payload }) };
  const dispatcher = new PushDispatcher({ log, drops: reporter });
  const got: Array<{ key: PushKey; event: string; content: unknown }> = [];
  const every: Array<{ event: string; keys: PushKey[] }> = [];
  for (const key of Object.keys(PUSHES) as PushKey[]) {
    dispatcher.on(key, (push) =>
      got.push({ key: push.key, event: push.event, content: push.content }),
    );
  }
  dispatcher.onEvery((received, keys) => every.push({ event: received.event, keys: [...keys] }));
  return { dispatcher, got, every, drops, log };
}

describe('PushDispatcher', () => {
  it.each<[string, SocketEnvelope, PushKey[], unknown]>([
    [
      'a message Create, as a message',
      envelope(MESSAGE, 'Message', 'Create', { message: { id: 'm1' } }),
      ['messageCreate'],
      { message: { id: 'm1' } },
    ],
    [
      'a message Create, as a notice, its content JSON text',
      envelope(NOTICE, 'Message', 'Create', ' {"message":{"id":"m2"}}'),
      ['messageCreate'],
      { message: { id: 'm2' } },
    ],
    ['a read notice', envelope(NOTICE, 'Message', 'Read', { roomId: 'r' }), ['messageRead'], null],
    [
      'a favourite added',
      envelope(NOTICE, 'Favorite', 'Add', { objectId: 'c1' }),
      ['favoriteAdd'],
      { objectId: 'c1' },
    ],
    [
      'a label notice under an event of its own',
      envelope(NOTICE, 'LabelObject', 'VIPBind', { id: 'v' }),
      ['labelObject'],
      null,
    ],
    [
      'a session notice under any state',
      envelope(NOTICE, 'Session', 'AgentActive', { roomId: 'r' }),
      ['session'],
      null,
    ],
    [
      'a device switch under a member code',
      envelope(NOTICE, 'CallMember', 'DeviceSwitch', { callSessionId: 'c' }),
      ['callDeviceSwitch'],
      null,
    ],
    [
      'a cancelled call',
      envelope(NOTICE, 'Call', 'Cancel', { callSessionId: 'c' }),
      ['callCancel'],
      null,
    ],
    [
      'a member who cancelled',
      envelope(NOTICE, 'CallMember', 'Cancel', { callSessionId: 'c' }),
      ['callMemberCancel'],
      null,
    ],
    [
      'force offline under a short name',
      envelope('Notice', 'SocketIO', 'ForceOffline'),
      ['forceOffline'],
      null,
    ],
    [
      'a tenant deleted with no content object (the envelope names the tenant)',
      { ...envelope(NOTICE, 'Tenant', 'Delete', null), tenantId: 't1' },
      ['tenantDelete'],
      {},
    ],
  ])('routes %s', async (_case, input, keys, content) => {
    const { dispatcher, got, every, drops } = everySubscribed();
    await dispatcher.dispatch(input);
    expect(got.map((push) => push.key)).toEqual(keys);
    expect(got.every((push) => push.event === input.event)).toBe(true);
    if (content !== null) expect(got[0]?.content).toEqual(content);
    expect(every).toEqual([{ event: input.event, keys }]);
    expect(drops).toEqual([]);
  });

  it.each<[string, SocketEnvelope]>([
    ['an unknown code', envelope(NOTICE, 'Business', 'Update', { id: 'b' })],
    ['an unknown event of a known code', envelope(NOTICE, 'Call', 'Ring', { callSessionId: 'c' })],
    ['a notice-only push sent as a message', envelope(MESSAGE, 'RoomMember', 'OwnerTransfer')],
    ['a read receipt sent as a message', envelope(MESSAGE, 'Message', 'Read')],
  ])('hands %s to the subscribers of every envelope only', async (_case, input) => {
    const { dispatcher, got, every, drops, log } = everySubscribed();
    await dispatcher.dispatch(input);
    expect(got).toEqual([]);
    expect(every).toEqual([{ event: input.event, keys: [] }]);
    expect(drops).toEqual([]);
    expect(log.debug).toHaveBeenCalledWith('push of no known kind', {
      code: input.code,
      event: input.event,
    });
  });

  it.each<[string, SocketEnvelope, PushKey]>([
    [
      'a call notice whose content is text',
      envelope(NOTICE, 'Call', 'End', '{"callSessionId":"c"}'),
      'callEnd',
    ],
    [
      'a memo notice whose content is an array',
      envelope(NOTICE, 'ToDo', 'Add', [{ id: 't' }]),
      'todoAdd',
    ],
    [
      'a message Create whose content is plain text',
      envelope(MESSAGE, 'Message', 'Create', 'hello'),
      'messageCreate',
    ],
    ['a favourite without content', envelope(NOTICE, 'Favorite', 'Remove', null), 'favoriteRemove'],
  ])('reports %s and drops it for its subscribers', async (_case, input, key) => {
    const { dispatcher, got, every, drops } = everySubscribed();
    await dispatcher.dispatch(input);
    expect(got).toEqual([]);
    // the subscribers of every envelope still see it, and know what it was meant to be
    expect(every).toEqual([{ event: input.event, keys: [key] }]);
    expect(drops).toEqual([{ reason: `malformed content of ${key}`, payload: input.content }]);
  });

  it('reports nothing for a malformed push nobody subscribed to', async () => {
    const drops: string[] = [];
    const dispatcher = new PushDispatcher({
      log: silentLog(),
      drops: { report: (reason) => drops.push(reason) },
    });
    dispatcher.onEvery(() => undefined);
    await dispatcher.dispatch(envelope(NOTICE, 'Call', 'End', 'text'));
    expect(drops).toEqual([]);
  });

  it('runs every subscriber although one throws or rejects, and logs each failure', async () => {
    const log = silentLog();
    const dispatcher = new PushDispatcher({ log, drops: { report: () => undefined } });
    const reached: string[] = [];
    dispatcher.on('favoriteAdd', () => {
      throw new Error('sync');
    });
    dispatcher.on('favoriteAdd', () => Promise.reject(new Error('async')));
    dispatcher.on('favoriteAdd', () => void reached.push('third'));
    dispatcher.onEvery(() => {
      throw new Error('every');
    });
    await dispatcher.dispatch(envelope(NOTICE, 'Favorite', 'Add', { objectId: 'c' }));
    expect(reached).toEqual(['third']);
    expect(log.error).toHaveBeenCalledTimes(3);
  });

  it('settles once the subscribers’ work has, and delivers nothing after unsubscribing', async () => {
    const dispatcher = new PushDispatcher({ log: silentLog() });
    const stored: string[] = [];
    let release: () => void = () => undefined;
    const gate = new Promise<void>((resolve) => (release = resolve));
    const stop = dispatcher.on(['todoAdd', 'todoUpdate'], async (push) => {
      await gate;
      stored.push(push.key);
    });
    const first = dispatcher.dispatch(envelope(NOTICE, 'ToDo', 'Update', { id: 't' }));
    let settled = false;
    void first.then(() => (settled = true));
    await Promise.resolve();
    expect(settled).toBe(false);
    release();
    await first;
    expect(stored).toEqual(['todoUpdate']);
    stop();
    await dispatcher.dispatch(envelope(NOTICE, 'ToDo', 'Add', { id: 't' }));
    expect(stored).toEqual(['todoUpdate']);
  });

  it('hands a replayed push over with its envelope', async () => {
    const dispatcher = new PushDispatcher({ log: silentLog() });
    const seen: SocketEnvelope[] = [];
    dispatcher.on('roomOwnerTransfer', (push) => void seen.push(push.envelope));
    const replayed = {
      ...envelope(NOTICE, 'RoomMember', 'OwnerTransfer'),
      isOff: true,
      eventTime: 9,
    };
    await dispatcher.dispatch(replayed);
    expect(seen).toEqual([replayed]);
  });
});
