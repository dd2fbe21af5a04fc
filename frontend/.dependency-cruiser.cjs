// Import rules of the front end, checked by `npm run lint` (see docs/ARCHITECTURE.md).
//
// Three layers, each importing only from the ones below it:
//   app/       the application: start-up, routes, the signed-in shell; composes the features
//   features   one folder per feature (chat, tenant, calls, ...)
//   base       transport, storage, the native shell, shared UI and helpers
// and no import cycle among the modules that run (type-only imports are left out of the cycles).
// Tests and their support modules may reach anything.

const BASE = ['api', 'db', 'graphql', 'host', 'i18n', 'lib', 'realtime', 'session', 'shell', 'ui'];
const FEATURES = [
  'aicard',
  'auth',
  'calls',
  'chat',
  'crm',
  'deepLink',
  'devtools',
  'integrationApps',
  'manual',
  'pexo',
  'search',
  'settings',
  'sync',
  'tasks',
  'tenant',
  'todos',
  'update',
  'widget',
];

const folders = (names) => `^src/(${names.join('|')})/`;

module.exports = {
  forbidden: [
    {
      name: 'no-cycle',
      comment: 'Modules that run never import each other in a circle.',
      severity: 'error',
      from: {},
      to: { circular: true, viaOnly: { dependencyTypesNot: ['type-only'] } },
    },
    {
      name: 'feature-imports-app',
      comment:
        'A feature never reaches the application: it registers its screens and hooks in host/.',
      severity: 'error',
      from: { path: folders(FEATURES) },
      to: { path: '^src/app/' },
    },
    {
      name: 'base-imports-feature',
      comment: 'Transport, storage, shell, shared UI and helpers never import a feature.',
      severity: 'error',
      from: { path: folders(BASE) },
      to: { path: folders(FEATURES) },
    },
    {
      name: 'base-imports-app',
      comment: 'Transport, storage, shell, shared UI and helpers never import the application.',
      severity: 'error',
      from: { path: folders(BASE) },
      to: { path: '^src/app/' },
    },
    {
      name: 'unknown-folder',
      comment: 'Every top-level folder of src/ has its layer here.',
      severity: 'error',
      from: { path: '^src/', pathNot: [folders([...BASE, ...FEATURES, 'app']), '^src/[^/]+$'] },
      to: {},
    },
  ],
  options: {
    doNotFollow: { path: 'node_modules' },
    exclude: {
      path: ['\\.(test|bench)\\.tsx?$', '/testSupport\\.tsx?$', '/__tests__/', '^src/test/'],
    },
    tsPreCompilationDeps: true,
    tsConfig: { fileName: 'tsconfig.app.json' },
    enhancedResolveOptions: { extensions: ['.ts', '.tsx', '.js', '.json'] },
  },
};
