// The dev platform: GraphQL gateway, REST file paths and socket.io channel on loopback, over an
// in-memory store. Test infrastructure only.
import { createServer } from 'node:http';
import { createControl, isLoopback } from './control.mjs';
import { handleGraphql } from './graphqlEndpoint.mjs';
import { readBody, sendJson } from './httpUtil.mjs';
import { createFiles, handleFile, handleRest } from './rest.mjs';
import { attachSocket } from './socket.mjs';
import { createStore } from './store.mjs';

export const DEFAULT_PORT = 4180;
const HOST = '127.0.0.1';

// The control paths hand out the request log (tokens included) and answer logins: only local
// tools may use them. They send no CORS headers, and a request a browser page made (it carries
// an Origin) is refused, so a page open in a local browser can neither read nor drive them.
async function handleControl(req, res, body, state) {
  if (!isLoopback(req.socket.remoteAddress)) return sendJson(res, 403, { message: 'control is loopback only' });
  if (req.headers.origin !== undefined) return sendJson(res, 403, { message: 'control is not for web pages' });
  const path = req.url.split('?')[0];
  const input = body.length ? JSON.parse(body.toString('utf8')) : {};
  if (path === '/__control/requests' && req.method === 'GET') return sendJson(res, 200, state.control.requests);
  if (path === '/__control/requests' && req.method === 'DELETE') {
    state.control.clearLog();
    return sendJson(res, 200, { ok: true });
  }
  if (path === '/__control/failures' && req.method === 'POST') {
    try {
      state.control.addFailure(input);
    } catch (error) {
      return sendJson(res, 400, { message: error.message });
    }
    return sendJson(res, 200, { ok: true });
  }
  if (path === '/__control/failures' && req.method === 'DELETE') {
    state.control.clearFailures();
    return sendJson(res, 200, { ok: true });
  }
  if (path === '/__control/qr' && req.method === 'POST') {
    // the phone's side of a QR login: status "Scan", "Agree" or "Reject"
    const answered = state.store.answerOnceToken(input.onceToken, input.accountId, input.status ?? 'Agree');
    return sendJson(res, answered ? 200 : 404, { ok: answered });
  }
  if (path === '/__control/remember' && req.method === 'POST') {
    // whether CheckRememberMeLumo remembers the device; when not, the phone answers through /__control/qr
    state.store.setDeviceRemembered(input.remembered !== false);
    return sendJson(res, 200, { ok: true, remembered: state.store.deviceRemembered });
  }
  if (path === '/__control/expire' && req.method === 'POST') {
    // sessions end as if expired: one token, every session of an account, or all of them
    const expired = state.store.expireSessions({ token: input.token, accountId: input.accountId });
    return sendJson(res, 200, { ok: true, expired });
  }
  if (path === '/__control/release' && req.method === 'POST') {
    // a desktop release: the package becomes a file and CheckVersion answers its version
    const bytes = Buffer.from(String(input.contentBase64 ?? ''), 'base64');
    const fileName = String(input.fileName ?? 'LumoDesktop.deb');
    const fileId = state.files.add(fileName, 'application/vnd.debian.binary-package', bytes);
    state.store.setRelease({
      version: String(input.version ?? ''),
      upgradeKind: input.upgradeKind ?? null,
      description: input.description ?? null,
      fileId,
    });
    return sendJson(res, 200, { ok: true, fileId });
  }
  if (path === '/__control/reports' && req.method === 'GET') return sendJson(res, 200, state.store.reports);
  if (path === '/__control/demo' && req.method === 'GET') {
    return sendJson(res, 200, { tenant: state.store.tenant, tenants: state.store.tenants, accounts: state.store.accounts });
  }
  return sendJson(res, 404, { message: `no such control path: ${path}` });
}

function withCors(req, res) {
  res.setHeader('access-control-allow-origin', req.headers.origin ?? '*');
  res.setHeader('access-control-allow-headers', req.headers['access-control-request-headers'] ?? '*');
  res.setHeader('access-control-allow-methods', 'GET, POST, PUT, DELETE, PATCH, OPTIONS');
}

/** Starts the server on 127.0.0.1 (port 0 picks a free one). */
export async function startDevPlatform({ port = DEFAULT_PORT } = {}) {
  const state = { store: createStore(), control: createControl(), files: createFiles() };
  const server = createServer(async (req, res) => {
    const control = req.url.startsWith('/__control/');
    if (!control) withCors(req, res);
    if (req.method === 'OPTIONS') {
      res.writeHead(204);
      return res.end();
    }
    try {
      const body = await readBody(req);
      const origin = `http://${req.headers.host ?? `${HOST}:${port}`}`;
      if (control) return await handleControl(req, res, body, state);
      if (req.url.split('?')[0] === '/graphql' && req.method === 'POST') return await handleGraphql(req, res, body, state);
      if (req.url.startsWith('/base/')) return await handleRest(req, res, body, { ...state, origin });
      if (req.url.startsWith('/files/')) return handleFile(req, res, state.files);
      return sendJson(res, 404, { message: 'not found' });
    } catch (error) {
      return sendJson(res, 500, { message: error.message });
    }
  });
  // Clients keep connections open between test steps that may be slow: do not close them first.
  server.keepAliveTimeout = 65_000;
  const io = attachSocket(server, state);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, resolve);
  });
  const address = server.address();
  const url = `http://${HOST}:${address.port}`;
  return {
    url,
    port: address.port,
    ...state,
    async close() {
      io.close();
      await new Promise((resolve) => server.close(resolve));
    },
  };
}
