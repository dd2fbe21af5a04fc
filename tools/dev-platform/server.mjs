#!/usr/bin/env node
// node tools/dev-platform/server.mjs [--port 4180]   (or PORT=4180); binds 127.0.0.1 only.
import { DEFAULT_PORT, startDevPlatform } from './src/app.mjs';

function portFromArgs(argv) {
  const index = argv.indexOf('--port');
  if (index >= 0 && argv[index + 1]) return Number(argv[index + 1]);
  if (process.env.PORT) return Number(process.env.PORT);
  return DEFAULT_PORT;
}

const platform = await startDevPlatform({ port: portFromArgs(process.argv.slice(2)) });
console.log(`[dev-platform] listening on ${platform.url} (GraphQL ${platform.url}/graphql)`);
for (const signal of ['SIGINT', 'SIGTERM']) {
  process.on(signal, async () => {
    await platform.close();
    process.exit(0);
  });
}
