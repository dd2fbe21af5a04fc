// sql.js, loaded once per page and shared by every browser database client.
import type { SqlJsStatic } from 'sql.js';

export type SqlEngineLoader = () => Promise<SqlJsStatic>;

async function loadInPage(): Promise<SqlJsStatic> {
  const [{ default: initSqlJs }, { default: wasmUrl }] = await Promise.all([
    import('sql.js'),
    import('sql.js/dist/sql-wasm-browser.wasm?url'),
  ]);
  return initSqlJs({ locateFile: () => wasmUrl });
}

let loader: SqlEngineLoader = loadInPage;
let engine: Promise<SqlJsStatic> | null = null;

export function loadSqlEngine(): Promise<SqlJsStatic> {
  engine ??= loader().catch((error: unknown) => {
    engine = null;
    throw error;
  });
  return engine;
}

/** Replaces how the engine is loaded (Node tests hand it the WebAssembly bytes). */
export function setSqlEngineLoader(next: SqlEngineLoader | null): void {
  loader = next ?? loadInPage;
  engine = null;
}
