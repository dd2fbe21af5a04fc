import { describe, expect, it } from 'vitest';
import { reconnectDelay } from './reconnectDelay';
import { PAGE_RECONNECT_TIMINGS } from './socketClient';

describe('reconnectDelay', () => {
  it.each([
    // attempt, random, delay: 5 s doubling to 30 s, ±50 %
    [1, 0.5, 5000],
    [2, 0.5, 10000],
    [3, 0.5, 20000],
    [4, 0.5, 30000],
    [10, 0.5, 30000],
    [1, 0, 2500],
    [1, 0.999999, 7500],
    [4, 0, 15000],
    [4, 0.999999, 30000],
  ])('attempt %i with random %f waits %i ms', (attempt, random, delay) => {
    expect(reconnectDelay(attempt, PAGE_RECONNECT_TIMINGS, () => random)).toBe(delay);
  });
});
