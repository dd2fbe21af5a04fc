// The closed rooms whose loaded messages stay: the most recently closed few, none of the open ones.
import { describe, expect, it } from 'vitest';
import { closedRoomsAfter } from './closedRooms';

describe('closedRoomsAfter', () => {
  it.each<[string, string[], string[], string[], string[], number, string[], string[]]>([
    // name, kept, before, open, held, limit, kept after, released
    ['a closed room is kept first', ['x'], ['a', 'b'], ['b'], ['a', 'b', 'x'], 3, ['a', 'x'], []],
    [
      'the oldest kept one goes past the limit',
      ['x', 'y'],
      ['a'],
      [],
      ['a', 'x', 'y'],
      2,
      ['a', 'x'],
      ['y'],
    ],
    [
      'a reopened room leaves the kept ones',
      ['a', 'x'],
      ['b'],
      ['a', 'b'],
      ['a', 'b', 'x'],
      3,
      ['x'],
      [],
    ],
    [
      'rooms closed together keep their order',
      [],
      ['a', 'b', 'c'],
      ['c'],
      ['a', 'b', 'c'],
      1,
      ['a'],
      ['b'],
    ],
    ['a held room neither open nor kept goes', [], ['a'], ['a'], ['a', 'late'], 3, [], ['late']],
    ['no limit keeps nothing closed', ['x'], ['a'], [], ['a', 'x'], 0, [], ['a', 'x']],
  ])('%s', (_name, kept, before, open, held, limit, keptAfter, released) => {
    expect(closedRoomsAfter(kept, before, open, held, limit)).toEqual({
      kept: keptAfter,
      released,
    });
  });
});
