import { afterEach, describe, expect, it, vi } from 'vitest';
import { createRuntimeConfigLoader } from '../runtimeConfig';

afterEach(() => {
  vi.useRealTimers();
});

describe('runtime configuration', () => {
  it('gives none after 3 s even when the transport ignores the abort signal, and asks again next time', async () => {
    vi.useFakeTimers();
    let calls = 0;
    const loader = createRuntimeConfigLoader(() => {
      calls += 1;
      return new Promise(() => undefined); // the shell's relay: never settles, never aborts
    });
    const first = loader.load();
    const shared = loader.load();
    await vi.advanceTimersByTimeAsync(3000);
    await expect(first).resolves.toBeNull();
    await expect(shared).resolves.toBeNull();
    expect(calls).toBe(1);
    void loader.load();
    expect(calls).toBe(2);
  });

  it.each([
    ['a refusal', { success: false, msg: 'no' }, null],
    ['a success', { success: true, data: { universalLinkHost: 'https://web.example' } }, { universalLinkHost: 'https://web.example' }],
  ])('keeps %s as %j', async (_label, envelope, expected) => {
    const loader = createRuntimeConfigLoader(async () => ({ runtimeConfig: envelope }));
    await expect(loader.load()).resolves.toEqual(expected);
  });
});
