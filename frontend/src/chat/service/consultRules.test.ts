// The consult messages as a table: mine are not the robot's, default sender names, entries
// without id dropped, and notice replies named by their time when they have no id.
import { describe, expect, it } from 'vitest';
import { consultMessageOf, consultNoticeMessageOf } from './consultRules';

const mine = new Set(['emp-me']);

describe('consult messages', () => {
  it.each([
    [
      'my own',
      { id: 'c1', senderId: 'emp-me', content: { text: '問' } },
      { isAI: false, senderName: '我', content: '問' },
    ],
    [
      'a robot',
      { id: 'c2', senderId: 'robot', content: '答' },
      { isAI: true, senderName: 'AI 諮詢', content: '答' },
    ],
    [
      'a named sender',
      { id: 'c3', senderId: 'robot', senderName: '小幫手' },
      { senderName: '小幫手' },
    ],
  ])('reads %s entry', (_, raw, expected) => {
    expect(consultMessageOf(raw, mine)).toMatchObject(expected);
  });

  it('drops a loaded entry without id, and names a notice reply without one by its time', () => {
    expect(consultMessageOf({ content: 'x' }, mine)).toBeNull();
    expect(consultNoticeMessageOf({ content: { text: '答' } }, 1234, mine)).toMatchObject({
      id: 'consult-1234',
      timestamp: 1234,
      isAI: true,
    });
  });
});
