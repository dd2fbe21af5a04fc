// The dev platform: GraphQL gateway, REST file paths and socket.io channel on loopback, over an
// in-memory store. Test infrastructure only.
import { createHash } from 'node:crypto';
import { createServer } from 'node:http';
import { createControl, isLoopback } from './control.mjs';
import { handleGraphql } from './graphqlEndpoint.mjs';
import { readBody, sendJson } from './httpUtil.mjs';
import { createFiles, handleFile, handleRest, handleUploaded } from './rest.mjs';
import { attachSocket } from './socket.mjs';
import { chatPushes } from './chatPushes.mjs';
import { receiveCustomerMessage } from './unreadCounts.mjs';
import { createStore } from './store.mjs';
import { createCrmData } from './crmData.mjs';
import { handleTaskControl } from './taskControl.mjs';
import { handleMediaControl } from './handlers/media.mjs';
import { createUploads, handleUploadControl } from './handlers/uploads.mjs';
import { startPexoProbe } from './pexoProbe.mjs';
import { handleServiceAiControl } from './handlers/serviceAi.mjs';
import { handleCustomerControl } from './handlers/serviceSessions.mjs';
import { handleServiceControl } from './serviceControl.mjs';
import { handleServiceFlowControl } from './serviceFlowControl.mjs';
import { handlePayment, handleQuotaControl } from './paymentPage.mjs';
import { handleChannelControl, metaAuthorizePage } from './channelPages.mjs';
import { handleMemberControl } from './handlers/admin.mjs';
import { handleAicardControl } from './handlers/aicard.mjs';
import { handleIntegrationAppsControl } from './handlers/integrationApps.mjs';
import { handleCallsControl } from './callsControl.mjs';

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
    // a desktop release: the package becomes a file and CheckVersion answers its version and
    // digest ("sha256": null leaves the digest out, a text stands in for it)
    const bytes = Buffer.from(String(input.contentBase64 ?? ''), 'base64');
    const fileName = String(input.fileName ?? 'LumoDesktop.deb');
    const fileId = state.files.add(fileName, 'application/vnd.debian.binary-package', bytes);
    state.store.setRelease({
      version: String(input.version ?? ''),
      upgradeKind: input.upgradeKind ?? null,
      description: input.description ?? null,
      fileId,
      sha256: input.sha256 === undefined ? createHash('sha256').update(bytes).digest('hex') : input.sha256,
    });
    return sendJson(res, 200, { ok: true, fileId });
  }
  if (handleMediaControl(path, req, res, input, state)) return;
  if (handleUploadControl(path, req, res, input, state)) return;
  if (path === '/__control/chat/reseed' && req.method === 'POST') {
    state.store.serviceIdentities = [];
    return sendJson(res, 200, state.store.chat.reseed(input));
  }
  if (path === '/__control/crm/reseed' && req.method === 'POST') {
    state.store.crm = createCrmData({ accountData: state.store.accountData });
    return sendJson(res, 200, { ok: true });
  }
  if (path === '/__control/chat/messages' && req.method === 'POST') {
    // appends one server message to a room's history: { roomId, message }
    const list = state.store.chat.messagesOf(input.roomId);
    const sequence = (list[list.length - 1]?.sequence ?? 0) + 1;
    const message = { sequence, sendTime: Date.now(), tenantId: 'tenant-demo', ...input.message, roomId: input.roomId };
    list.push(message);
    return sendJson(res, 200, message);
  }
  if (path === '/__control/chat/rooms' && req.method === 'GET') return sendJson(res, 200, state.store.chat.rooms);
  if (path === '/__control/chat/room' && req.method === 'PATCH') {
    // merges fields into a seeded room: { roomId, fields }
    const room = state.store.chat.roomById(input.roomId);
    if (!room) return sendJson(res, 404, { message: `no such room: ${input.roomId}` });
    return sendJson(res, 200, Object.assign(room, input.fields ?? {}));
  }
  const query = new URLSearchParams(req.url.split('?')[1] ?? '');
  const socketAnswer = handleSocketControl(path, req.method, input, query, state);
  if (socketAnswer) return sendJson(res, socketAnswer.status, socketAnswer.body);
  const taskAnswer = handleTaskControl(path, req.method, input, state);
  if (taskAnswer) return sendJson(res, taskAnswer.status, taskAnswer.body);
  const serviceAnswer = handleServiceControl(path, req.method, input, state);
  if (serviceAnswer) return sendJson(res, serviceAnswer.status, serviceAnswer.body);
  const flowAnswer = handleServiceFlowControl(path, req.method, input, state);
  if (flowAnswer) return sendJson(res, flowAnswer.status, flowAnswer.body);
  const quotaAnswer = handleQuotaControl(path, req.method, input, state.store);
  if (quotaAnswer) return sendJson(res, quotaAnswer.status, quotaAnswer.body);
  const memberAnswer = handleMemberControl(path, req.method, input, state.store);
  if (memberAnswer) return sendJson(res, memberAnswer.status, memberAnswer.body);
  const channelAnswer = handleChannelControl(path, req.method, input, state);
  if (channelAnswer) return sendJson(res, channelAnswer.status, channelAnswer.body);
  const aiAnswer = handleServiceAiControl(path, req.method, input, state);
  if (aiAnswer) return sendJson(res, aiAnswer.status, aiAnswer.body);
  const customerAnswer = handleCustomerControl(path, req.method, input, state);
  if (customerAnswer) return sendJson(res, customerAnswer.status, customerAnswer.body);
  const aicardAnswer = handleAicardControl(path, req.method, input, state);
  if (aicardAnswer) return sendJson(res, aicardAnswer.status, aicardAnswer.body);
  const integrationAnswer = handleIntegrationAppsControl(path, req.method, input, state);
  if (integrationAnswer) return sendJson(res, integrationAnswer.status, integrationAnswer.body);
  const callsAnswer = handleCallsControl(path, req.method, input, state);
  if (callsAnswer) return sendJson(res, callsAnswer.status, callsAnswer.body);
  if (path === '/__control/reports' && req.method === 'GET') return sendJson(res, 200, state.store.reports);
  if (path === '/__control/pexo' && req.method === 'GET') return sendJson(res, 200, { probeUrl: state.store.pexoProbeOrigin ?? null });
  if (path === '/__control/universal-link-host' && req.method === 'POST') {
    // sets the universalLinkHost of RuntimeConfig: { host }
    state.store.universalLinkHost = String(input.host ?? '');
    return sendJson(res, 200, { ok: true, host: state.store.universalLinkHost });
  }
  if (path === '/__control/demo' && req.method === 'GET') {
    return sendJson(res, 200, { tenant: state.store.tenant, tenants: state.store.tenants, accounts: state.store.accounts });
  }
  return sendJson(res, 404, { message: `no such control path: ${path}` });
}

// The channel's control paths: pushes, the offline queue, and cutting the channel.
function handleSocketControl(path, method, input, query, state) {
  const ok = (body) => ({ status: 200, body: { ok: true, ...body } });
  const bad = (message) => ({ status: 400, body: { message } });
  const { store, realtime } = state;
  if (path === '/__control/socket/push' && method === 'POST') {
    const accountId = input.accountId ?? store.accounts.find((a) => a.onlineId === input.onlineId)?.accountId;
    if (!store.accountById(accountId)) return bad('push needs a known accountId or onlineId');
    if (Array.isArray(input.payloads)) {
      // a burst: every payload in order, as separate pushes
      const results = input.payloads.map((payload) => realtime.push(accountId, payload));
      return ok({ delivered: results.reduce((n, r) => n + r.delivered, 0), queued: results.filter((r) => r.queued).length });
    }
    if (input.payload === undefined) return bad('push needs a payload (object or text)');
    return ok(realtime.push(accountId, input.payload));
  }
  if (path === '/__control/chat/incoming' && method === 'POST') {
    // a customer's message: { roomId, message? } stored, counted unread and pushed as a Create;
    // with { count } a burst of that many, their texts numbered from 1 after the message's text
    if (input.count !== undefined) {
      const count = Number(input.count);
      if (!Number.isInteger(count) || count < 1) return bad(`bad count: ${input.count}`);
      if (!store.chat.roomById(input.roomId)) return bad(`no such room: ${input.roomId}`);
      const text = input.message?.content?.text ?? '';
      const messages = Array.from({ length: count }, (_, index) =>
        receiveCustomerMessage(store, realtime, { roomId: input.roomId, message: { ...input.message, content: { text: `${text}${index + 1}` } } }),
      );
      return ok({ messages });
    }
    const message = receiveCustomerMessage(store, realtime, input);
    return message ? ok({ message }) : bad(`no such room: ${input.roomId}`);
  }
  if (path === '/__control/socket/chat-message' && method === 'POST') {
    // a raw "chat:message" to an account: { accountId, payload }
    if (!store.accountById(input.accountId)) return bad('chat-message needs a known accountId');
    return ok(realtime.emitRaw(input.accountId, 'chat:message', input.payload));
  }
  if (path === '/__control/socket/chat-ack' && method === 'POST') {
    if (!store.accountById(input.accountId)) return bad('chat-ack needs a known accountId');
    return ok(realtime.emitRaw(input.accountId, 'chat:message:ack', input.payload));
  }
  if (path === '/__control/socket/cut' && method === 'POST') {
    const mode = input.mode ?? 'transport';
    if (mode !== 'transport' && mode !== 'namespace') return bad(`unknown cut mode: ${mode}`);
    realtime.cut(mode);
    return ok({ mode });
  }
  if (path === '/__control/socket/restore' && method === 'POST') {
    realtime.restore();
    return ok({});
  }
  if (path === '/__control/memo' && method === 'POST') {
    // a memo changed on another device: stored, and its notice pushed
    const account = store.accountById(input.accountId);
    if (!account) return bad('memo needs a known accountId');
    const tenantId = input.tenantId ?? store.tenant.id;
    const { memo, created } = store.accountData.saveMemo(account.accountId, tenantId, input.memo ?? {});
    const event = input.event ?? (created ? 'Add' : memo.status === 'Done' ? 'Complete' : 'Update');
    const notice = { name: 'Lumo.Notice', code: 'ToDo', event, tenantId, content: { ...memo } };
    return ok({ memo, push: realtime.push(account.accountId, notice) });
  }
  if (path === '/__control/favorite' && method === 'POST') {
    const account = store.accountById(input.accountId);
    if (!account || !input.objectId || !input.serviceNumberId) return bad('favorite needs accountId, objectId and serviceNumberId');
    const tenantId = input.tenantId ?? store.tenant.id;
    const added = input.remove !== true;
    const favorite = store.accountData.saveFavorite(account.accountId, { ...input, tenantId, status: added ? 'Enable' : 'Disable' });
    const notice = {
      name: 'Lumo.Notice',
      code: 'Favorite',
      event: added ? 'Add' : 'Remove',
      tenantId,
      content: { objectId: favorite.objectId, ownerId: account.accountId, serviceNumberId: favorite.serviceNumberId, createTime: favorite.createTime, tenantId },
    };
    return ok({ favorite, push: realtime.push(account.accountId, notice) });
  }
  if (path === '/__control/employee' && method === 'POST') {
    // an employee joined or left a tenant: the notice goes to every account of the tenant
    const event = input.event === 'Delete' ? 'Delete' : 'Join';
    const tenantId = input.tenantId ?? store.tenant.id;
    const notice = {
      name: 'Lumo.Notice',
      code: 'Employee',
      event,
      tenantId,
      content: { tenantId, accountId: input.accountId, employeeId: input.employeeId },
    };
    const pushes = store.accounts.filter((a) => store.isMember(a.accountId, tenantId) || a.accountId === input.accountId).map((a) => realtime.push(a.accountId, notice));
    return ok({ pushes });
  }
  const onlineIdOf = () => input.onlineId ?? store.accountById(input.accountId)?.onlineId;
  if (path === '/__control/offline' && method === 'GET') {
    return { status: 200, body: store.offline.items(query.get('onlineId') ?? '') };
  }
  if (path === '/__control/offline/seed' && method === 'POST') {
    if (!onlineIdOf() || !Array.isArray(input.items)) return bad('seed needs onlineId (or accountId) and items');
    store.offline.seed(onlineIdOf(), input.items);
    return ok({});
  }
  if (path === '/__control/offline/page-size' && method === 'POST') {
    try {
      store.offline.setPageSize(input.pageSize);
    } catch (error) {
      return bad(error.message);
    }
    return ok({ pageSize: store.offline.pageSize });
  }
  return null;
}

function withCors(req, res) {
  res.setHeader('access-control-allow-origin', req.headers.origin ?? '*');
  res.setHeader('access-control-allow-headers', req.headers['access-control-request-headers'] ?? '*');
  res.setHeader('access-control-allow-methods', 'GET, POST, PUT, DELETE, PATCH, OPTIONS');
}

/**
 * Starts the server on 127.0.0.1 (port 0 picks a free one). Passing the store of a closed server
 * restarts the platform with the same data.
 */
export async function startDevPlatform({ port = DEFAULT_PORT, store = createStore() } = {}) {
  const state = { store, control: createControl(), files: createFiles(), uploads: createUploads(), realtime: null };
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
      if (req.url.startsWith('/uploaded/') && req.method === 'GET') return handleUploaded(req, res, store);
      const payment = handlePayment(req, body, state.store);
      if (payment) {
        res.writeHead(payment.status, { 'content-type': payment.type });
        return res.end(payment.body);
      }
      const page = req.method === 'GET' ? metaAuthorizePage(req.url, store) : null;
      if (page) {
        res.writeHead(page.status, { 'content-type': 'text/html; charset=utf-8' });
        return res.end(page.html);
      }
      return sendJson(res, 404, { message: 'not found' });
    } catch (error) {
      return sendJson(res, 500, { message: error.message });
    }
  });
  // Clients keep connections open between test steps that may be slow: do not close them first.
  server.keepAliveTimeout = 65_000;
  state.realtime = attachSocket(server, state);
  store.chatHooks.push = chatPushes(store, state.realtime);
  await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, HOST, resolve);
  });
  const address = server.address();
  const url = `http://${HOST}:${address.port}`;
  const probe = await startPexoProbe();
  store.pexoProbeOrigin = probe.url;
  return {
    url,
    port: address.port,
    probe,
    ...state,
    async close() {
      state.realtime.close();
      await probe.close();
      const closed = new Promise((resolve) => server.close(resolve));
      // A client's request still under way, or its kept-alive connection, does not hold the
      // closing server open.
      server.closeAllConnections();
      await closed;
    },
  };
}
