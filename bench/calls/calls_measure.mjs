// The calls benchmark's measurer: builds the benchmark page (page/) with the front end's own
// Vite, serves it on loopback and runs it in headless Chromium, then prints one line
//   RESULT engine_tick=<ms> parse_count=<ms> overlay_updates=<ms> overlay_emit_to=<ms>
// or "RESULT failed <why>".
//   node calls_measure.mjs <repository dir>
import { cp, mkdtemp, readFile, rm } from "node:fs/promises";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import os from "node:os";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";

const repo = path.resolve(
  process.argv[2] ??
    path.join(path.dirname(fileURLToPath(import.meta.url)), "../.."),
);
const frontend = path.join(repo, "frontend");
const require = createRequire(path.join(frontend, "package.json"));
const TYPES = {
  ".html": "text/html",
  ".js": "text/javascript",
  ".css": "text/css",
};

async function build() {
  const vite = await import(pathToFileURL(require.resolve("vite")).href);
  const react = (
    await import(pathToFileURL(require.resolve("@vitejs/plugin-react")).href)
  ).default;
  // The page sits inside the front end's tree while it builds, so that its packages resolve.
  const root = path.join(frontend, "node_modules", ".lumo-bench-calls");
  await rm(root, { recursive: true, force: true });
  await cp(path.join(repo, "bench/calls/page"), root, { recursive: true });
  const outDir = await mkdtemp(path.join(os.tmpdir(), "lumo-bench-calls-"));
  await vite.build({
    configFile: false,
    root,
    base: "./",
    logLevel: "error",
    plugins: [react()],
    resolve: {
      alias: {
        "@": path.join(frontend, "src"),
        "@lumo/page-api": path.join(repo, "framework/page-api/src/index.ts"),
      },
    },
    build: { outDir, emptyOutDir: true, minify: true },
  });
  await rm(root, { recursive: true, force: true });
  return outDir;
}

function serve(dir) {
  const server = createServer(async (request, response) => {
    const pathname = decodeURIComponent(
      new URL(request.url, "http://x").pathname,
    );
    const file = path.join(dir, pathname === "/" ? "index.html" : pathname);
    if (!file.startsWith(dir)) return response.writeHead(403).end();
    try {
      const body = await readFile(file);
      response
        .writeHead(200, {
          "content-type":
            TYPES[path.extname(file)] ?? "application/octet-stream",
        })
        .end(body);
    } catch {
      response.writeHead(404).end();
    }
  });
  return new Promise((resolve) =>
    server.listen(0, "127.0.0.1", () => resolve(server)),
  );
}

let outDir;
let server;
let browser;
try {
  outDir = await build();
  server = await serve(outDir);
  const { chromium } = require("playwright-core");
  browser = await chromium.launch({
    executablePath: "/usr/bin/chromium",
    args: [
      "--headless",
      "--no-sandbox",
      "--disable-gpu",
      "--disable-background-networking",
      "--disable-component-update",
      "--disable-sync",
    ],
  });
  const page = await browser.newPage({
    viewport: { width: 1280, height: 800 },
  });
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error.stack ?? error)));
  page.on(
    "console",
    (m) =>
      m.type() === "error" &&
      !m.text().includes("404") &&
      problems.push(m.text()),
  );
  await page.goto(`http://127.0.0.1:${server.address().port}/index.html`);
  await page.waitForFunction(
    () => typeof window.runCallsBench === "function",
    null,
    { timeout: 30000 },
  );
  const result = await page.evaluate(() => window.runCallsBench());
  if (problems.length > 0) throw new Error(problems.join("; "));
  console.log(
    `RESULT ${Object.entries(result)
      .map(([key, value]) => `${key}=${value.toFixed(3)}`)
      .join(" ")}`,
  );
} catch (error) {
  console.log(`RESULT failed ${String(error).replace(/\s+/g, " ")}`);
} finally {
  await browser?.close();
  server?.close();
  if (outDir) await rm(outDir, { recursive: true, force: true });
}
