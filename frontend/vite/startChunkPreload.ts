// The main page loads its start order through dynamic imports (the window label's page interface,
// then the bootstrap), so each chunk would be fetched only once the one before it has run. This
// plugin lists those chunks, with the chunks they import, as module preloads of index.html: the
// web view fetches and compiles them while the entry runs.
import type { Plugin } from 'vite';

/** The part of an output chunk the preload list reads. */
export interface ChunkFacts {
  type: 'chunk' | 'asset';
  fileName: string;
  moduleIds?: readonly string[];
  imports?: readonly string[];
}

/**
 * File names of the chunks holding a module whose path ends with one of `modules`, with their
 * static imports, leaving out those `alreadyLoaded` names; in bundle order, each once.
 */
export function startChunkFiles(
  bundle: Record<string, ChunkFacts>,
  modules: readonly string[],
  alreadyLoaded: ReadonlySet<string>,
): string[] {
  const chunks = Object.values(bundle).filter((item) => item.type === 'chunk');
  const byName = new Map(chunks.map((chunk) => [chunk.fileName, chunk]));
  const wanted = new Set<string>();
  const visit = (name: string) => {
    if (wanted.has(name) || alreadyLoaded.has(name)) return;
    const chunk = byName.get(name);
    if (!chunk) return;
    wanted.add(name);
    for (const imported of chunk.imports ?? []) visit(imported);
  };
  for (const chunk of chunks) {
    const ids = (chunk.moduleIds ?? []).map((id) => id.replace(/\\/g, '/'));
    if (ids.some((id) => modules.some((module) => id.endsWith(module)))) visit(chunk.fileName);
  }
  return chunks.map((chunk) => chunk.fileName).filter((name) => wanted.has(name));
}

/** Adds module preloads of the chunks of `modules` to the page `page` (e.g. "index.html"). */
export function startChunkPreload(page: string, modules: readonly string[]): Plugin {
  return {
    name: 'lumo-start-chunk-preload',
    apply: 'build',
    transformIndexHtml: {
      order: 'post',
      handler(_html, context) {
        const { bundle, chunk } = context;
        if (!bundle || !chunk || !context.filename.endsWith(`/${page}`)) return undefined;
        const loaded = new Set([chunk.fileName, ...chunk.imports]);
        return startChunkFiles(bundle as Record<string, ChunkFacts>, modules, loaded).map(
          (fileName) => ({
            tag: 'link',
            attrs: { rel: 'modulepreload', crossorigin: true, href: `./${fileName}` },
            injectTo: 'head' as const,
          }),
        );
      },
    },
  };
}
