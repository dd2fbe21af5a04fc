// The AI suggestion rules as tables: list and notice entries with their default ids and texts,
// which room a notice belongs to, and the list kept by id in time order.
import { describe, expect, it } from 'vitest';
import {
  aiListMessageOf,
  aiNoticeMessageOf,
  noticeBelongsTo,
  withSuggestion,
  type AiMessage,
} from './aiRules';

describe('AI suggestions', () => {
  it.each([
    [
      'an object content',
      { id: 's1', content: { text: '您好' }, sendTime: 5 },
      { id: 's1', content: '您好', timestamp: 5 },
    ],
    ['a JSON text content', { id: 's1', content: '{"text":"您好"}' }, { content: '您好' }],
    [
      'a plain text content',
      { content: '<b>hi</b>', sendTime: '7' },
      { id: 'ai-assist-3', content: '<b>hi</b>', timestamp: 7 },
    ],
    ['no sender', { id: 's1' }, { senderName: 'AI 建議', isAI: true }],
  ])('reads a listed entry with %s', (_, raw, expected) => {
    expect(aiListMessageOf(raw, 3)).toMatchObject(expected);
  });

  it.each([
    ['its own id', { id: 'n1', content: { text: 'x' }, sendTime: 9 }, 'n1'],
    ['an id in its message model', { message: { id: 'm1', content: 'x' }, sendTime: 9 }, 'm1'],
    ['no id', { content: 'x', sendTime: 9 }, 'ai-assist-9-4'],
  ])('names a notice with %s', (_, content, id) => {
    expect(aiNoticeMessageOf(content, 4).id).toBe(id);
  });

  const room = { id: 'r1', sessionId: 's1' };
  it.each([
    ['its session', { sessionId: 's1', roomId: 'other' }, true],
    ['another session', { sessionId: 's2', roomId: 'r1' }, false],
    ['no session and its room', { roomId: 'r1' }, true],
    ['no session and another room', { roomId: 'r2' }, false],
    ['neither', {}, false],
  ])('a notice naming %s belongs to the room: %s', (_, content, belongs) => {
    expect(noticeBelongsTo(content, room)).toBe(belongs);
  });

  it('keeps one entry per id, oldest first', () => {
    const at = (id: string, timestamp: number, content = id): AiMessage => ({
      id,
      content,
      timestamp,
      isAI: true,
      senderName: 'AI',
    });
    const list = [at('a', 1), at('c', 3)].reduce(withSuggestion, [] as AiMessage[]);
    expect(
      withSuggestion(withSuggestion(list, at('b', 2)), at('a', 4, 'again')).map((m) => [
        m.id,
        m.content,
      ]),
    ).toEqual([
      ['b', 'b'],
      ['c', 'c'],
      ['a', 'again'],
    ]);
  });
});
