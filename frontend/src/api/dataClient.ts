import { appEnvironment } from './environment';
import { handleSessionLoss } from './sessionLoss';
import { sessionToken } from './sessionAccess';

/** The namespaces of the facade, in the order they are built. */
export const DATA_CLIENT_NAMESPACES = [
  'auth',
  'chat',
  'tasks',
  'todos',
  'crm',
  'tenant',
  'search',
  'pexo',
  'aicard',
  'call',
  'integrationApps',
] as const;

export type DataClientNamespace = (typeof DATA_CLIENT_NAMESPACES)[number];

/**
 * The repository each namespace holds. Each feature states its own where it registers it:
 *
 *   declare module '@/api/dataClient' {
 *     interface DataClientNamespaces { crm: CrmRepository }
 *   }
 *
 * so the facade is typed without this module importing a feature. A namespace of the list above
 * that no feature states does not compile.
 */
// eslint-disable-next-line @typescript-eslint/no-empty-object-type -- filled by the features
export interface DataClientNamespaces {}

export interface DataClientContext {
  dataMode: 'sqlite' | 'real';
}

/** Builds one namespace's repository; registered by the feature that owns it. */
export type NamespaceFactory<N extends DataClientNamespace = DataClientNamespace> = (
  context: DataClientContext,
) => DataClientNamespaces[N] | Promise<DataClientNamespaces[N]>;

export interface DataClientHooks {
  /** Prepares the local database. */
  prepareLocalData?: () => Promise<void>;
  /** Starts the background synchronisation (not awaited). */
  startBackgroundSync?: () => Promise<void>;
}

const factories = new Map<DataClientNamespace, (context: DataClientContext) => unknown>();
let hooks: DataClientHooks = {};
let namespaces: Map<DataClientNamespace, unknown> | null = null;
let createdWith: DataClientContext | null = null;
let creating: Promise<DataClient> | null = null;
/** Callers waiting for the first creation to finish. */
let waiting: Array<(client: DataClient) => void> = [];

export function registerDataClientNamespace<N extends DataClientNamespace>(
  name: N,
  factory: NamespaceFactory<N>,
): void {
  factories.set(name, factory);
}

/**
 * Set when a creation for a session found no synchronisation to start: the features that bring
 * it load once the first screen is up, and it starts when they register it.
 */
let backgroundSyncWaiting = false;

function startBackgroundSync(start: () => Promise<void>): void {
  start().catch((error: unknown) => {
    console.error('[DataLayer] 后台数据同步失败:', error);
    void handleSessionLoss(error);
  });
}

export function registerDataClientHooks(next: DataClientHooks): void {
  hooks = { ...hooks, ...next };
  if (next.startBackgroundSync && backgroundSyncWaiting) {
    backgroundSyncWaiting = false;
    // only while a session is still there
    if (sessionToken()) startBackgroundSync(next.startBackgroundSync);
  }
}

export type DataClient = { readonly [N in DataClientNamespace]: DataClientNamespaces[N] };

function namespaceOf(name: DataClientNamespace): unknown {
  if (!namespaces) {
    throw new Error(
      `[DataClient] 未初始化。請確保在 main 中調用了 initializeDataClient()。\n嘗試訪問: dataClient.${name}`,
    );
  }
  if (!namespaces.has(name)) throw new Error(`[DataClient] 未註冊的命名空間: dataClient.${name}`);
  return namespaces.get(name);
}

/** The facade the screens use; every namespace is read through it. */
export const dataClient: DataClient = Object.freeze(
  Object.defineProperties(
    {},
    Object.fromEntries(
      DATA_CLIENT_NAMESPACES.map((name) => [name, { get: () => namespaceOf(name), enumerable: true }]),
    ),
  ) as DataClient,
);

async function create(context: DataClientContext): Promise<DataClient> {
  await hooks.prepareLocalData?.();
  if (context.dataMode === 'real' && sessionToken()) {
    if (hooks.startBackgroundSync) startBackgroundSync(hooks.startBackgroundSync);
    else backgroundSyncWaiting = true;
  }
  const built = new Map<DataClientNamespace, unknown>();
  for (const name of DATA_CLIENT_NAMESPACES) {
    const factory = factories.get(name);
    if (factory) built.set(name, await factory(context));
  }
  namespaces = built;
  createdWith = context;
  const ready = waiting;
  waiting = [];
  for (const resolve of ready) resolve(dataClient);
  return dataClient;
}

/**
 * The data client once it has its namespaces: at once when it has them, else when a creation
 * (the current one, or a later one after a failure) finishes. For screens drawn before the
 * start has opened the local data.
 */
export function whenDataClientReady(): Promise<DataClient> {
  if (namespaces) return Promise.resolve(dataClient);
  return new Promise((resolve) => waiting.push(resolve));
}

/**
 * Builds the namespaces registered since the data client was created (features loaded after it),
 * with the context it was created with. Before the creation it does nothing: the creation builds
 * every namespace registered by then.
 */
export async function buildRegisteredNamespaces(): Promise<void> {
  if (creating) await creating.catch(() => undefined);
  if (!namespaces || !createdWith) return;
  for (const name of DATA_CLIENT_NAMESPACES) {
    const factory = factories.get(name);
    if (factory && !namespaces.has(name)) namespaces.set(name, await factory(createdWith));
  }
}

/** Creates the namespaces once; concurrent callers share one creation, a failed one is retried next time. */
export async function initializeDataClient(
  context: DataClientContext = { dataMode: appEnvironment.dataMode },
): Promise<DataClient> {
  if (namespaces) {
    console.info('[DataClient] 已初始化，返回現有實例');
    return dataClient;
  }
  if (creating) {
    console.info('[DataClient] 初始化進行中，等待完成');
    return creating;
  }
  console.info('[DataClient] 開始初始化數據源');
  const started = Date.now();
  creating = create(context)
    .then((client) => {
      console.info(`[DataClient] 初始化完成 (耗時: ${Date.now() - started}ms)`);
      return client;
    })
    .catch((error: unknown) => {
      console.error('[DataClient] 初始化失敗', error);
      throw new Error(`數據客戶端初始化失敗: ${error instanceof Error ? error.message : String(error)}`);
    })
    .finally(() => {
      creating = null;
    });
  return creating;
}

export function resetDataClientForTests(): void {
  backgroundSyncWaiting = false;
  namespaces = null;
  createdWith = null;
  creating = null;
  waiting = [];
  factories.clear();
  hooks = {};
}
