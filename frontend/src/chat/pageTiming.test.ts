import { afterEach, describe, expect, it } from 'vitest';
import {
  PAGE_REQUESTED_MARK,
  PAGE_STORED_MARK,
  markPageRequested,
  markPageStored,
  pageClock,
} from './pageTiming';

const marks = (name: string) =>
  performance
    .getEntriesByName(name)
    .map((entry) => [(entry as PerformanceMark).detail as unknown, entry.startTime]);

afterEach(() => performance.clearMarks());

describe('page read marks', () => {
  it('keep only the latest request and store update, each naming its room', () => {
    const asked = pageClock();
    markPageRequested('room-a', asked);
    markPageStored('room-a');
    markPageRequested('room-b', asked + 1);
    expect(marks(PAGE_REQUESTED_MARK)).toEqual([['room-b', asked + 1]]);
    const stored = marks(PAGE_STORED_MARK);
    expect(stored).toHaveLength(1);
    expect(stored[0]?.[0]).toBe('room-a');
    expect(stored[0]?.[1]).toBeGreaterThanOrEqual(asked);
  });
});
