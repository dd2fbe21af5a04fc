// The board's columns with hundreds of tasks: only the cards in view are mounted, in the board's
// order, and scrolling mounts the cards it reaches.
import { act, fireEvent, screen, within } from '@testing-library/react';
import { beforeEach, describe, expect, it } from 'vitest';
import { renderWithProviders } from '@/test/render';
import { useTaskStore } from '../taskStore';
import { taskRecord as task } from '../testSupport';
import { TaskBoard } from './TaskBoard';

const HOUR = 3_600_000;

// 600 open tasks due an hour apart (so "open-<n>" is the n-th card) and 300 completed ones
const OPEN = Array.from({ length: 600 }, (_, i) =>
  task(`open-${i}`, { dueDate: Date.UTC(2030, 0, 1) + i * HOUR }),
);
const DONE = Array.from({ length: 300 }, (_, i) =>
  task(`done-${i}`, { status: 'completed', completedAt: 1_000_000 - i }),
);

const shownIds = (list: HTMLElement) =>
  within(list)
    .queryAllByTestId('task-card')
    .map((card) => card.dataset.taskId);

/** The list given a viewport of `height` px and scrolled to `top`. */
function scrollTo(list: HTMLElement, top: number, height = 600) {
  Object.defineProperty(list, 'clientHeight', { configurable: true, value: height });
  list.scrollTop = top;
  act(() => {
    fireEvent.scroll(list);
  });
}

beforeEach(() => {
  useTaskStore.getState().resetForScopeChange();
  useTaskStore.setState({ tasks: [...DONE, ...OPEN].reverse(), status: 'success' });
});

describe('a board of hundreds of tasks', () => {
  const board = () =>
    renderWithProviders(
      <TaskBoard
        me={null}
        selectedId={null}
        onOpen={() => undefined}
        onEdit={() => undefined}
        onCreate={() => undefined}
        onSearch={() => undefined}
      />,
    );

  it('mounts the cards in view only, in order, and those a scroll reaches', () => {
    board();
    const open = screen.getByTestId('open-tasks');
    scrollTo(open, 0);
    const first = shownIds(open);
    expect(first.length).toBeGreaterThan(3);
    expect(first.length).toBeLessThan(40);
    expect(first).toEqual(first.map((_, i) => `open-${i}`));

    // far down the column: the cards about 300 cards in, consecutive, and none of the first ones
    scrollTo(open, 300 * 130);
    const later = shownIds(open);
    expect(later.length).toBeLessThan(40);
    expect(later).toContain('open-300');
    expect(later).not.toContain('open-0');
    const start = Number(later[0]!.slice('open-'.length));
    expect(later).toEqual(later.map((_, i) => `open-${start + i}`));

    // the end of the column holds the last card
    scrollTo(open, 600 * 130);
    expect(shownIds(open)).toContain('open-599');
  });

  it('windows the expanded completed group too', () => {
    board();
    expect(screen.queryByTestId('done-tasks')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '已完成 (300)' }));
    const done = screen.getByTestId('done-tasks');
    scrollTo(done, 0, 300);
    const shown = shownIds(done);
    expect(shown.length).toBeLessThan(40);
    // the newest completion first
    expect(shown.slice(0, 3)).toEqual(['done-0', 'done-1', 'done-2']);
  });
});
