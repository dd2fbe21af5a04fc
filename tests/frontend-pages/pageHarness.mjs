// Pages of the front end's own modules outside the application: built with the front end's Vite
// and packages, served on loopback and opened in Debian's headless Chromium (playwright-core).
// Used by the Chromium tests here and by bench/calls.
import { cp, mkdtemp, readFile, rm, writeFile } from 'node:fs/promises';
import { createServer } from 'node:http';
import { createRequire } from 'node:module';
import os from 'node:os';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const TYPES = {
  '.html': 'text/html',
  '.js': 'text/javascript',
  '.css': 'text/css',
  '.wasm': 'application/wasm',
};

// Every page is one module, main.tsx, in an empty document.
const INDEX_HTML = `<!doctype html>
<html lang="zh-TW">
  <head><meta charset="UTF-8" /></head>
  <body>
    <div id="root"></div>
    <script type="module" src="./main.tsx"></script>
  </body>
</html>
`;

/** Builds `pageDir` (its main.tsx and modules) into a fresh folder; returns that folder. */
export async function buildPage(repo, pageDir) {
  const frontend = path.join(repo, 'frontend');
  const require = createRequire(path.join(frontend, 'package.json'));
  const vite = await import(pathToFileURL(require.resolve('vite')).href);
  const react = (await import(pathToFileURL(require.resolve('@vitejs/plugin-react')).href)).default;
  // The page sits inside the front end's tree while it builds, so that its packages resolve.
  const root = await mkdtemp(path.join(frontend, 'node_modules', '.lumo-page-'));
  const outDir = await mkdtemp(path.join(os.tmpdir(), 'lumo-page-'));
  try {
    await cp(pageDir, root, { recursive: true });
    await writeFile(path.join(root, 'index.html'), INDEX_HTML);
    await vite.build({
      configFile: false,
      root,
      base: './',
      logLevel: 'error',
      plugins: [react()],
      resolve: {
        alias: {
          '@': path.join(frontend, 'src'),
          '@lumo/page-api': path.join(repo, 'framework/page-api/src/index.ts'),
        },
      },
      build: { outDir, emptyOutDir: true, minify: true },
    });
  } finally {
    await rm(root, { recursive: true, force: true });
  }
  return outDir;
}

/** Serves `dir` on a loopback port; resolves with the server and its origin. */
export function servePage(dir) {
  const server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(new URL(request.url, 'http://x').pathname);
    const file = path.join(dir, pathname === '/' ? 'index.html' : pathname);
    if (!file.startsWith(dir)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response
        .writeHead(200, {
          'content-type': TYPES[path.extname(file)] ?? 'application/octet-stream',
        })
        .end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, '127.0.0.1', () =>
      resolve({ server, origin: `http://127.0.0.1:${server.address().port}` }),
    ),
  );
}

export function launchChromium(repo) {
  const require = createRequire(path.join(repo, 'frontend', 'package.json'));
  const { chromium } = require('playwright-core');
  return chromium.launch({
    executablePath: '/usr/bin/chromium',
    args: [
      '--headless',
      '--no-sandbox',
      '--disable-gpu',
      '--disable-background-networking',
      '--disable-component-update',
      '--disable-sync',
    ],
  });
}

/**
 * `pageDir` built, served and a Chromium launched: answers { origin, browser, close() }, where
 * close ends the browser and the server and removes the build.
 */
export async function openPageHarness(repo, pageDir) {
  const dist = await buildPage(repo, pageDir);
  const served = await servePage(dist);
  let browser;
  try {
    browser = await launchChromium(repo);
  } catch (error) {
    served.server.close();
    await rm(dist, { recursive: true, force: true });
    throw error;
  }
  return {
    origin: served.origin,
    browser,
    async close() {
      await browser.close();
      served.server.close();
      await rm(dist, { recursive: true, force: true });
    },
  };
}
