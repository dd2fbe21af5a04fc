import { describe, expect, it } from 'vitest';
import type { ConnectionState, ConnectionStateChange } from '@/realtime/socketClient';
import {
  connectionNotice,
  followConnection,
  initialConnectionView,
  type ConnectionNotice,
} from './connectionNotice';

type Step = [ConnectionState, string?];

function noticesOf(steps: Step[], online = true, start: ConnectionState = 'disconnected') {
  let view = initialConnectionView(start);
  const notices: ConnectionNotice[] = [];
  for (const [current, reason] of steps) {
    const change: ConnectionStateChange = { current, previous: view.channel, reason };
    view = followConnection(view, change);
    notices.push(connectionNotice(view, online));
  }
  return notices;
}

describe('connection notice', () => {
  it.each<[string, Step[], ConnectionNotice[]]>([
    ['the first connection says nothing', [['connecting'], ['connected']], ['none', 'none']],
    [
      'a dropped transport: lost, reconnecting, back',
      [['connected'], ['disconnected', 'transport close'], ['reconnecting'], ['connected']],
      ['none', 'lost', 'connecting', 'back'],
    ],
    [
      'the server ending the namespace',
      [['connected'], ['disconnected', 'io server disconnect'], ['reconnecting'], ['connected']],
      ['none', 'lost', 'connecting', 'back'],
    ],
    [
      'refused attempts stay lost between tries',
      [
        ['connected'],
        ['disconnected', 'ping timeout'],
        ['reconnecting'],
        ['error'],
        ['reconnecting'],
      ],
      ['none', 'lost', 'connecting', 'lost', 'connecting'],
    ],
    [
      'a manual reconnection of a live channel is no loss',
      [
        ['connected'],
        ['reconnecting'],
        ['disconnected', 'io client disconnect'],
        ['connecting'],
        ['connected'],
      ],
      ['none', 'none', 'none', 'none', 'none'],
    ],
    [
      'a first connection that fails is lost',
      [['connecting'], ['error', 'xhr poll error'], ['reconnecting']],
      ['none', 'lost', 'connecting'],
    ],
  ])('%s', (_name, steps, expected) => {
    expect(noticesOf(steps)).toEqual(expected);
  });

  it('says "offline" only while the channel is not connected', () => {
    expect(noticesOf([['connected']], false)).toEqual(['none']);
    expect(noticesOf([['connected'], ['disconnected', 'transport close']], false)).toEqual([
      'none',
      'offline',
    ]);
    // no channel at all (nobody signed in yet): the system's monitor alone
    expect(connectionNotice(initialConnectionView('disconnected'), false)).toBe('offline');
  });

  it('keeps "back" until the next change', () => {
    const view = followConnection(
      followConnection(initialConnectionView('connected'), {
        current: 'disconnected',
        previous: 'connected',
        reason: 'transport close',
      }),
      { current: 'connected', previous: 'disconnected' },
    );
    expect(connectionNotice(view, true)).toBe('back');
    expect(connectionNotice({ ...view, back: false }, true)).toBe('none');
  });
});
