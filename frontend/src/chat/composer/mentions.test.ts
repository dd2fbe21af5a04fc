// The mention rules: the query before the caret, the candidates of a member list, the filter and
// the token put into the text.
import { describe, expect, it } from 'vitest';
import type { RoomMember } from '../chatTypes';
import {
  ALL_CANDIDATE,
  buildMentionCandidates,
  filterMentionCandidates,
  insertMention,
  mentionQueryAt,
} from './mentions';

const member = (memberId: string, name?: string, extra: Partial<RoomMember> = {}): RoomMember => ({
  memberId,
  userInfo: name ? { name } : undefined,
  ...extra,
});

describe('the query before the caret', () => {
  it.each<[string, number, string | null]>([
    ['hi @Al', 6, 'Al'],
    ['hi @ Al', 7, null],
    ['hi @', 4, ''],
    ['hi @Al there', 12, null],
    ['a@b @Ann', 3, 'b'],
    ['no mention', 10, null],
  ])('%j at %i → %j', (text, caret, query) => {
    expect(mentionQueryAt(text, caret)).toBe(query);
  });

  it('offers "@All" for "hi @Al" and nothing for "hi @ Al"', () => {
    const candidates = buildMentionCandidates([member('m1', 'Ann')]);
    const offered = (text: string) => {
      const query = mentionQueryAt(text, text.length);
      return query === null
        ? []
        : filterMentionCandidates(candidates, query).map((c) => c.tokenText);
    };
    expect(offered('hi @Al')).toEqual(['@All']);
    expect(offered('hi @ Al')).toEqual([]);
  });
});

describe('candidates', () => {
  it('skips departed members, keys assistants by their bare id and names by the first known field', () => {
    const list = buildMentionCandidates([
      member('m1', 'Ann'),
      member('m1', 'Ann again'),
      member('m2', undefined, { status: 'Exited' }),
      member('asst-7', 'Helper'),
      member('assistant-7', 'Helper copy', { type: 'assistant' }),
      member('', undefined, { id: 'fallback-id' }),
      member('  ', undefined),
    ]);
    expect(list.map((c) => [c.id, c.displayName])).toEqual([
      ['all', 'All'],
      ['member:m1', 'Ann'],
      ['assistant:7', 'Helper'],
      ['member:fallback-id', 'fallback-id'],
    ]);
  });

  it('offers nothing without members', () => {
    expect(buildMentionCandidates([member('x', 'X', { status: 'removed' })])).toEqual([]);
  });

  it.each<[string, string[]]>([
    ['', ['@All', '@Ann', '@Bob']],
    ['全部', ['@All']],
    ['人', ['@All']],
    ['an', ['@Ann']],
    ['m2', ['@Bob']],
    [' B ', ['@Bob']],
  ])('filters %j', (query, tokens) => {
    const list = buildMentionCandidates([member('m1', 'Ann'), member('m2', 'Bob')]);
    expect(filterMentionCandidates(list, query).map((c) => c.tokenText)).toEqual(tokens);
  });
});

describe('inserting a token', () => {
  const ann = buildMentionCandidates([member('m1', 'Ann')])[1]!;
  it.each<[string, number, string, number]>([
    ['hi @A', 5, 'hi @Ann ', 8],
    ['hi @A there', 5, 'hi @Ann there', 7],
    ['hi @A\nnext', 5, 'hi @Ann\nnext', 7],
    ['hello', 5, 'hello @Ann ', 11],
    ['hello ', 6, 'hello @Ann ', 11],
    ['', 0, '@Ann ', 5],
  ])('%j at %i', (text, caret, next, nextCaret) => {
    expect(insertMention(text, caret, ann)).toEqual({ text: next, caret: nextCaret });
  });

  it('uses "@All" for everyone', () => {
    expect(insertMention('@a', 2, ALL_CANDIDATE).text).toBe('@All ');
  });
});
