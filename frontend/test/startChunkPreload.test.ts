import { describe, expect, it } from 'vitest';
import { startChunkFiles, type ChunkFacts } from '../vite/startChunkPreload';

const chunk = (fileName: string, moduleIds: string[], imports: string[] = []): ChunkFacts => ({
  type: 'chunk',
  fileName,
  moduleIds,
  imports,
});

describe('startChunkFiles', () => {
  const bundle: Record<string, ChunkFacts> = {
    'assets/index.js': chunk('assets/index.js', ['/f/index.html'], ['assets/vendor.js']),
    'assets/vendor.js': chunk('assets/vendor.js', ['/f/node_modules/react/index.js']),
    'assets/boot.js': chunk(
      'assets/boot.js',
      ['/f/src/auth/authStore.ts', '/f/src/app/bootstrap.tsx'],
      ['assets/vendor.js', 'assets/shared.js'],
    ),
    'assets/shared.js': chunk('assets/shared.js', ['/f/src/lib/shared.ts'], ['assets/boot.js']),
    'assets/later.js': chunk('assets/later.js', ['/f/src/devtools/Page.tsx'], ['assets/shared.js']),
    'assets/index.css': { type: 'asset', fileName: 'assets/index.css' },
  };
  const loaded = new Set(['assets/index.js', 'assets/vendor.js']);

  it.each([
    {
      what: 'the chunk holding the module, then what it imports, without the loaded ones',
      modules: ['/src/app/bootstrap.tsx'],
      files: ['assets/boot.js', 'assets/shared.js'],
    },
    { what: 'nothing for a module in no chunk', modules: ['/src/none.ts'], files: [] },
    {
      what: 'each chunk once when two modules share it',
      modules: ['/src/app/bootstrap.tsx', '/src/auth/authStore.ts'],
      files: ['assets/boot.js', 'assets/shared.js'],
    },
    { what: 'nothing for a module already loaded', modules: ['react/index.js'], files: [] },
  ])('$what', ({ modules, files }) => {
    expect(startChunkFiles(bundle, modules, loaded)).toEqual(files);
  });
});
