// The board's orders and filter, and the task a chat message pre-fills.
import { describe, expect, it } from 'vitest';
import {
  boardGroups,
  DAY_MS,
  filterByOwner,
  pickerYears,
  taskPrefillFromMessage,
} from './boardRules';
import type { TaskRecord } from './taskTypes';

const task = (id: string, fields: Partial<TaskRecord>): TaskRecord =>
  ({
    id,
    status: 'in_progress',
    isPinned: false,
    lastUpdateTime: 0,
    unreadCount: 0,
    members: [],
    ...fields,
  }) as TaskRecord;

describe('the board', () => {
  it('orders open tasks pinned, due, newest; done ones unread, newest completion', () => {
    const { open, done } = boardGroups([
      task('late-due', { dueDate: 9 }),
      task('no-due-new', { lastUpdateTime: 5 }),
      task('no-due-old', { lastUpdateTime: 1 }),
      task('early-due', { dueDate: 2 }),
      task('pinned', { isPinned: true, dueDate: 100 }),
      task('done-old', { status: 'completed', completedAt: 1 }),
      task('done-new', { status: 'completed', completedAt: 5 }),
      task('done-unread', { status: 'completed', completedAt: 0, unreadCount: 2 }),
      task('archived', { status: 'Delete' }),
    ]);
    expect(open.map((t) => t.id)).toEqual([
      'pinned',
      'early-due',
      'late-due',
      'no-due-new',
      'no-due-old',
    ]);
    expect(done.map((t) => t.id)).toEqual(['done-unread', 'done-new', 'done-old']);
  });

  it('filters by owner and hides archived tasks', () => {
    const tasks = [
      task('a', { ownerId: 'me' }),
      task('b', { ownerId: 'you' }),
      task('c', { ownerId: 'me', status: 'Delete' }),
    ];
    expect(filterByOwner(tasks, 'mine', 'me').map((t) => t.id)).toEqual(['a']);
    expect(filterByOwner(tasks, 'others', 'me').map((t) => t.id)).toEqual(['b']);
    expect(filterByOwner(tasks, 'all', 'me').map((t) => t.id)).toEqual(['a', 'b']);
  });

  it('offers the years from two before to eight after', () => {
    expect(pickerYears(new Date(2026, 5, 1).getTime())).toEqual([
      2024, 2025, 2026, 2027, 2028, 2029, 2030, 2031, 2032, 2033, 2034,
    ]);
  });

  it('pre-fills a task from a message: 30 characters, all of it, 7 days ahead', () => {
    const text = '一二三四五六七八九十'.repeat(4);
    const prefill = taskPrefillFromMessage(
      { text },
      { id: 'room-1', customerId: 'c-1', name: '客戶' },
      1000,
    );
    expect([...prefill.taskName]).toHaveLength(30);
    expect(prefill).toMatchObject({
      description: text,
      dueDate: 1000 + 7 * DAY_MS,
      relatedChatRoomId: 'room-1',
      customerId: 'c-1',
    });
  });
});
