import { describe, expect, it, vi } from 'vitest';
import { LOCAL_STORAGE_SCHEMA_VERSION_KEY, runLocalStorageMigrations } from './storageMigrations';

const OBSOLETE = {
  'lumo-messages-view-state': '{}',
  'screenshot.settings': '{}',
  'app-locale-old': 'zh-TW',
  'desktop-settings-u1': '{}',
};
const KEPT = {
  'app-locale': 'en',
  'desktop-settings': '{}',
  'lumo-messages-view-state:u1:t1': '{}',
  lumo_float_pos_v2: '{"x":1,"y":2}',
};

function seed(version: string | null) {
  for (const [key, value] of Object.entries({ ...OBSOLETE, ...KEPT }))
    localStorage.setItem(key, value);
  if (version !== null) localStorage.setItem(LOCAL_STORAGE_SCHEMA_VERSION_KEY, version);
}

describe('runLocalStorageMigrations', () => {
  it.each([['0'], ['-1'], ['abc'], ['1.5'], [null]])(
    'migrates from the stored version %j',
    (stored) => {
      seed(stored);
      expect(runLocalStorageMigrations()).toEqual({
        status: 'migrated',
        version: 1,
        removedCount: 4,
      });
      expect(localStorage.getItem(LOCAL_STORAGE_SCHEMA_VERSION_KEY)).toBe('1');
      for (const key of Object.keys(OBSOLETE)) expect(localStorage.getItem(key)).toBeNull();
      for (const [key, value] of Object.entries(KEPT))
        expect(localStorage.getItem(key)).toBe(value);
    },
  );

  it.each([
    ['1', 1],
    ['2', 2],
  ])('leaves storage alone at version %s', (stored, version) => {
    seed(stored);
    expect(runLocalStorageMigrations()).toEqual({ status: 'up-to-date', version, removedCount: 0 });
    expect(localStorage.getItem('screenshot.settings')).toBe('{}');
  });

  it('reports missing storage', () => {
    expect(runLocalStorageMigrations(null)).toEqual({
      status: 'unavailable',
      version: 0,
      removedCount: 0,
    });
  });

  it('reports a failure with what was done so far', () => {
    seed('0');
    const original = Storage.prototype.removeItem;
    let calls = 0;
    vi.spyOn(Storage.prototype, 'removeItem').mockImplementation(function (
      this: Storage,
      key: string,
    ) {
      calls += 1;
      if (calls === 2) throw new Error('quota');
      original.call(this, key);
    });
    expect(runLocalStorageMigrations()).toEqual({ status: 'failed', version: 0, removedCount: 1 });
  });
});
