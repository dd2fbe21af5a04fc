import { fileURLToPath } from 'node:url';
import react from '@vitejs/plugin-react';
import { defineConfig } from 'vitest/config';

const fromHere = (path: string) => fileURLToPath(new URL(path, import.meta.url));

// The shell serves the built pages from app://localhost/, so index.html and float.html sit at the
// root of dist/ and every asset under /assets/.
export default defineConfig({
  base: './',
  plugins: [react()],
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
  build: {
    outDir: 'dist',
    assetsDir: 'assets',
    emptyOutDir: true,
    rollupOptions: {
      input: {
        index: fromHere('./index.html'),
        float: fromHere('./float.html'),
      },
    },
  },
  test: {
    environment: 'jsdom',
    globals: true,
    setupFiles: ['./src/test/setup.ts'],
    include: ['src/**/*.test.{ts,tsx}', 'test/**/*.test.{ts,tsx}'],
    restoreMocks: true,
    benchmark: { include: ['bench/**/*.bench.ts'] },
  },
});
