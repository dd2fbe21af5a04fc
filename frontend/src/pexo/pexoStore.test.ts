import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import { pexoItemFromServer, type PexoItem } from './pexoItem';
import { pexoClock, pexoSource, usePexoStore } from './pexoStore';
import { readRecentUsage, RECENT_USAGE_KEY } from './recentUsage';

function item(id: string): PexoItem {
  const built = pexoItemFromServer({ id, displayName: `App ${id}`, supportDevice: 'Desktop' });
  if (!built) throw new Error('fixture without id');
  return built;
}

let now = 1_000_000;
let calls = 0;
let answer: () => Promise<PexoItem[]> = () => Promise.resolve([item('a'), item('b')]);
const originalList = pexoSource.list;
const originalNow = pexoClock.now;

beforeEach(() => {
  localStorage.clear();
  now = 1_000_000;
  calls = 0;
  pexoClock.now = () => now;
  pexoSource.list = () => {
    calls += 1;
    return answer();
  };
  answer = () => Promise.resolve([item('a'), item('b')]);
  usePexoStore.getState().reset();
});

afterEach(() => {
  pexoSource.list = originalList;
  pexoClock.now = originalNow;
});

describe('recent usage storage', () => {
  it.each([
    ['not JSON', '{oops'],
    ['an array', '[1,2]'],
    ['a number', '5'],
  ])('reads %s as empty', (_name, text) => {
    localStorage.setItem(RECENT_USAGE_KEY, text);
    expect(readRecentUsage()).toEqual({});
  });

  it('keeps only positive finite times and writes each use at once', () => {
    localStorage.setItem(RECENT_USAGE_KEY, JSON.stringify({ a: 5, b: -1, c: 'x', d: 0, e: 7.5 }));
    usePexoStore.getState().reset();
    expect(usePexoStore.getState().recentUsage).toEqual({ a: 5, e: 7.5 });
    usePexoStore.getState().recordUsage('  ');
    usePexoStore.getState().recordUsage('z', 42);
    expect(JSON.parse(localStorage.getItem(RECENT_USAGE_KEY) ?? '')).toEqual({
      a: 5,
      e: 7.5,
      z: 42,
    });
  });
});

describe('loading the list', () => {
  it('reloads only after 900 s unless forced', async () => {
    const store = usePexoStore.getState();
    await store.loadItems();
    now += 899_000;
    await usePexoStore.getState().loadItems();
    expect(calls).toBe(1);
    await usePexoStore.getState().loadItems({ force: true });
    now += 900_000;
    await usePexoStore.getState().loadItems();
    expect(calls).toBe(3);
  });

  it('keeps the items on failure and reports the message or the fallback', async () => {
    await usePexoStore.getState().loadItems();
    answer = () => Promise.reject(new Error('boom'));
    await usePexoStore.getState().loadItems({ force: true });
    expect(usePexoStore.getState()).toMatchObject({ status: 'error', errorMessage: 'boom' });
    expect(usePexoStore.getState().items).toHaveLength(2);
    answer = () => Promise.reject(new Error(''));
    await usePexoStore.getState().loadItems({ force: true });
    expect(usePexoStore.getState().errorMessage).toBe('載入 PEXO 失敗');
  });

  it('does not start a second load while one runs', async () => {
    let release: (items: PexoItem[]) => void = () => undefined;
    answer = () => new Promise((resolve) => (release = resolve));
    const first = usePexoStore.getState().loadItems();
    await usePexoStore.getState().loadItems({ force: true });
    release([item('a')]);
    await first;
    expect(calls).toBe(1);
  });
});

describe('tabs', () => {
  it('opens, re-activates, refuses unknown items and picks the neighbour on close', async () => {
    await usePexoStore.getState().loadItems();
    const store = () => usePexoStore.getState();
    expect(store().openTabByPexoId('missing', 't1')).toBe('');
    const a = store().openTabByPexoId('a', 't1');
    now += 5;
    const b = store().openTabByPexoId('b', 't1');
    expect([a, b]).toEqual(['pexo-tab-a', 'pexo-tab-b']);
    expect(store().tabs[0]).toMatchObject({ title: 'App a', hostMode: 'iframe', closable: true });
    now += 5;
    expect(store().openTabByPexoId('a', 't1')).toBe(a);
    expect(store().tabs).toHaveLength(2);
    expect(store().tabs[0]?.lastActivatedAt).toBe(now);
    expect(store().activeTabId).toBe(a);
    store().closeTab(a);
    expect(store().activeTabId).toBe(b);
    store().activateTab(b);
    store().closeTab(b);
    expect(store().activeTabId).toBeNull();
  });
});
