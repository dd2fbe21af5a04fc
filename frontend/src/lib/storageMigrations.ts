// Versioned clean-up of local storage, run once at start before anything reads it.

export const LOCAL_STORAGE_SCHEMA_VERSION_KEY = 'lumo:local-storage-schema-version';
export const LOCAL_STORAGE_SCHEMA_VERSION = 1;

export type StorageMigrationStatus = 'unavailable' | 'up-to-date' | 'migrated' | 'failed';

export interface StorageMigrationOutcome {
  status: StorageMigrationStatus;
  version: number;
  removedCount: number;
}

const OBSOLETE_KEYS = new Set(['lumo-messages-view-state', 'screenshot.settings']);
const OBSOLETE_PREFIXES = ['app-locale-', 'desktop-settings-'];

function isObsolete(key: string): boolean {
  return OBSOLETE_KEYS.has(key) || OBSOLETE_PREFIXES.some((prefix) => key.startsWith(prefix));
}

/** The stored schema version; missing, non-integer or negative values read as 0. */
export function readStoredSchemaVersion(storage: Storage): number {
  const raw = storage.getItem(LOCAL_STORAGE_SCHEMA_VERSION_KEY);
  if (raw === null || !/^\s*\d+\s*$/.test(raw)) return 0;
  const version = Number.parseInt(raw, 10);
  return Number.isSafeInteger(version) && version >= 0 ? version : 0;
}

function defaultStorage(): Storage | null {
  try {
    return typeof localStorage === 'undefined' ? null : localStorage;
  } catch {
    return null;
  }
}

export function runLocalStorageMigrations(
  storage: Storage | null = defaultStorage(),
): StorageMigrationOutcome {
  if (!storage) return { status: 'unavailable', version: 0, removedCount: 0 };
  let version = 0;
  let removedCount = 0;
  try {
    version = readStoredSchemaVersion(storage);
    if (version >= LOCAL_STORAGE_SCHEMA_VERSION)
      return { status: 'up-to-date', version, removedCount };
    const keys: string[] = [];
    for (let i = 0; i < storage.length; i += 1) {
      const key = storage.key(i);
      if (key !== null && isObsolete(key)) keys.push(key);
    }
    for (const key of keys) {
      storage.removeItem(key);
      removedCount += 1;
    }
    storage.setItem(LOCAL_STORAGE_SCHEMA_VERSION_KEY, String(LOCAL_STORAGE_SCHEMA_VERSION));
    return { status: 'migrated', version: LOCAL_STORAGE_SCHEMA_VERSION, removedCount };
  } catch {
    return { status: 'failed', version, removedCount };
  }
}
