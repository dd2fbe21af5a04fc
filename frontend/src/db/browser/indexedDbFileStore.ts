// The browser database's file in IndexedDB: a database named after the target with one object
// store "database", holding the exported SQLite file under "data".
export const FILE_STORE = 'database';
export const FILE_KEY = 'data';
/** Where a stored file that could not be opened is kept before the fresh one replaces it. */
export const UNREADABLE_FILE_KEY = 'data.unreadable';

function requestResult<T>(request: IDBRequest<T>): Promise<T> {
  return new Promise((resolve, reject) => {
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error('IndexedDB request failed'));
  });
}

function openVersion(name: string, version?: number): Promise<IDBDatabase> {
  return new Promise((resolve, reject) => {
    const request = version === undefined ? indexedDB.open(name) : indexedDB.open(name, version);
    request.onupgradeneeded = () => {
      if (!request.result.objectStoreNames.contains(FILE_STORE)) {
        request.result.createObjectStore(FILE_STORE);
      }
    };
    request.onsuccess = () => resolve(request.result);
    request.onerror = () => reject(request.error ?? new Error(`cannot open IndexedDB ${name}`));
    request.onblocked = () => reject(new Error(`IndexedDB ${name} is blocked by another page`));
  });
}

/** Opens the database (version 1 when new); one that lacks the store is upgraded to get it. */
async function openStore(name: string): Promise<IDBDatabase> {
  const db = await openVersion(name);
  if (db.objectStoreNames.contains(FILE_STORE)) return db;
  const version = db.version + 1;
  db.close();
  return openVersion(name, version);
}

async function withStore<T>(
  name: string,
  mode: IDBTransactionMode,
  run: (store: IDBObjectStore) => IDBRequest<T>,
): Promise<T> {
  const db = await openStore(name);
  try {
    const transaction = db.transaction(FILE_STORE, mode);
    const completed = new Promise<void>((resolve, reject) => {
      transaction.oncomplete = () => resolve();
      transaction.onerror = () => reject(transaction.error ?? new Error('IndexedDB write failed'));
      transaction.onabort = () => reject(transaction.error ?? new Error('IndexedDB write aborted'));
    });
    const result = await requestResult(run(transaction.objectStore(FILE_STORE)));
    await completed;
    return result;
  } finally {
    db.close();
  }
}

export interface DatabaseFileStore {
  read(name: string, key?: string): Promise<Uint8Array | null>;
  write(name: string, bytes: Uint8Array, key?: string): Promise<void>;
}

export const indexedDbFileStore: DatabaseFileStore = {
  async read(name, key = FILE_KEY) {
    const value: unknown = await withStore(name, 'readonly', (store) => store.get(key));
    // Checked by tag rather than instanceof: the stored value may come from another realm.
    if (ArrayBuffer.isView(value))
      return new Uint8Array(value.buffer, value.byteOffset, value.byteLength).slice();
    if (Object.prototype.toString.call(value) === '[object ArrayBuffer]') {
      return new Uint8Array(value as ArrayBuffer).slice();
    }
    return null;
  },
  async write(name, bytes, key = FILE_KEY) {
    await withStore(name, 'readwrite', (store) => store.put(bytes, key));
  },
};
