import { availableParallelism } from 'node:os';
import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { loadEnv } from 'vite';
import { defineConfig } from 'vitest/config';
import { manualPage } from './vite/manualPage';
import { startChunkPreload } from './vite/startChunkPreload';

const fromHere = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The shell serves the built pages from app://localhost/, so index.html and float.html sit at the
// root of dist/ (the payment return pages under quota-payment/, the manual under manual/) and
// every asset under /assets/.
// The auth store's encryption passphrase comes from the build (CMake's
// LUMO_AUTH_STORAGE_PASSPHRASE); a build without a usable one stops here.
const PASSPHRASE_SETTING = 'VITE_LUMO_AUTH_STORAGE_PASSPHRASE';
const TEST_PASSPHRASE = 'lumo-vitest-auth-storage-phrase-1';

function checkedPassphrase(mode: string): string {
  const value =
    process.env[PASSPHRASE_SETTING] ??
    loadEnv(mode, process.cwd(), 'VITE_')[PASSPHRASE_SETTING] ??
    '';
  // Tests and the page benchmarks run without a build's setting.
  if ((mode === 'test' || mode === 'benchmark') && value === '') return TEST_PASSPHRASE;
  if (!/^[\x21-\x7e]{33}$/.test(value)) {
    throw new Error(
      `${PASSPHRASE_SETTING} must be 33 printable ASCII characters (got ${value.length}); ` +
        'configure the build with -DLUMO_AUTH_STORAGE_PASSPHRASE=...',
    );
  }
  return value;
}

export default defineConfig(({ mode }) => ({
  base: './',
  define: {
    [`import.meta.env.${PASSPHRASE_SETTING}`]: JSON.stringify(checkedPassphrase(mode)),
  },
  plugins: [
    react(),
    // The main page's start order, fetched beside its entry instead of after it.
    startChunkPreload('index.html', ['/src/app/bootstrap.tsx', '/framework/page-api/src/index.ts']),
    manualPage(fromHere('./public/manual/document.md')),
  ],
  resolve: {
    alias: {
      '@': fromHere('./src'),
      // The framework's page interface is consumed from source, so the front end builds without
      // a separate compile step of that package.
      '@lumo/page-api': fromHere('../framework/page-api/src/index.ts'),
      // The local database's schema script, shared with the shell, imported as text.
      '@lumo/db-schema': fromHere('../src/db'),
    },
  },
  server: { fs: { allow: [fromHere('..')] } },
  // Texts and other JSON as JSON.parse of one string: read far faster at start than the same
  // object written out as code.
  json: { stringify: true, namedExports: false },
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: fromHere('./index.html'),
        float: fromHere('./float.html'),
        // where a quota order's payment page sends the frame back to
        quotaPaymentResult: fromHere('./quota-payment/result.html'),
        quotaPaymentCancel: fromHere('./quota-payment/cancel.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'test/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    // Test files run one per core: the runner's own process mostly waits, and a file's tests
    // spend much of their time waiting on the in-process platform, which a second file's work
    // fills. (The default, a core fewer, runs one file at a time on a two-core machine.) The
    // benchmarks keep the default: a file more at a time would share the cores they measure on.
    maxWorkers: mode === 'benchmark' ? undefined : availableParallelism(),
    // the limits for a loaded machine; a test that needs longer names its own
    testTimeout: 20000,
    hookTimeout: 30000,
    benchmark: { include: ['bench/**/*.bench.ts'] },
    // A benchmark counts the time of what it measures: its console lines go straight to the
    // output, not through the runner's capture (a stack trace mapped back to its source for each
    // line, to tell which test wrote it).
    disableConsoleIntercept: mode === 'benchmark',
  },
}));
