// The application's views, their paths and the query parameters each one reads.

export type AppView =
  | 'messages'
  | 'tasks'
  | 'customers'
  | 'todos'
  | 'devtools-db'
  | 'pexo-apps'
  | 'pexo'
  | 'integration-apps'
  | 'manual';

export const VIEW_PATHS: Record<AppView, string> = {
  messages: '/messages',
  tasks: '/tasks',
  customers: '/customers',
  todos: '/todos',
  'devtools-db': '/devtools/db',
  'pexo-apps': '/pexo/apps',
  pexo: '/pexo',
  'integration-apps': '/integration-apps',
  manual: '/manual',
};

/** Query parameters each view reads ("1" means yes for the flags). */
export const VIEW_QUERY_PARAMS: Record<AppView, readonly string[]> = {
  messages: ['chatRoomId', 'expandPanel', 'home', 'tenant', 'tenantPanel'],
  tasks: ['taskId'],
  customers: ['customerId'],
  todos: [],
  'devtools-db': [],
  'pexo-apps': [],
  pexo: ['pexoId', 'tab'],
  'integration-apps': [],
  manual: [],
};

// Longer prefixes first: "/pexo/apps" before "/pexo".
const PREFIX_ORDER: ReadonlyArray<AppView> = [
  'tasks',
  'customers',
  'todos',
  'devtools-db',
  'pexo-apps',
  'pexo',
  'integration-apps',
  'manual',
];

export function activeViewFromPath(pathname: string): AppView {
  return PREFIX_ORDER.find((view) => pathname.startsWith(VIEW_PATHS[view])) ?? 'messages';
}

/** The path of a view with a query of the non-empty parameters given. */
export function buildViewPath(
  view: AppView,
  params: Record<string, string | number | boolean | null | undefined> = {},
): string {
  const query = new URLSearchParams();
  for (const [key, value] of Object.entries(params)) {
    if (value === null || value === undefined || value === '' || value === false) continue;
    query.set(key, value === true ? '1' : String(value));
  }
  const text = query.toString();
  return text ? `${VIEW_PATHS[view]}?${text}` : VIEW_PATHS[view];
}
