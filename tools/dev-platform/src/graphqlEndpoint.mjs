// POST /graphql: validates the document against the schema, then answers each root field from the
// operation's handler inside the envelope {status, success, data, msg, code, timeCost}.
import { execute, parse, validate, validateSchema } from 'graphql';
import { schema } from './schema.mjs';
import { Refusal, unauthorized } from './refusal.mjs';
import { authHandlers, PUBLIC_OPERATIONS } from './handlers/auth.mjs';
import { accountHandlers } from './handlers/account.mjs';
import { chatHandlers } from './handlers/chat.mjs';
import { serviceHandlers } from './handlers/service.mjs';
import { realtimeHandlers } from './handlers/realtime.mjs';
import { memoHandlers } from './handlers/memos.mjs';
import { favoriteHandlers } from './handlers/favorites.mjs';
import { employeeHandlers } from './handlers/employees.mjs';
import { stickerHandlers } from './handlers/stickers.mjs';
import { crmHandlers } from './handlers/crm.mjs';
import { taskHandlers } from './handlers/tasks.mjs';
import { lineGroupHandlers } from './handlers/lineGroups.mjs';
import { serviceAiHandlers } from './handlers/serviceAi.mjs';
import { chatWindowHandlers } from './handlers/chatWindows.mjs';
import { pexoHandlers } from './handlers/pexo.mjs';
import { adminHandlers } from './handlers/admin.mjs';
import { adminContentHandlers } from './handlers/adminContent.mjs';
import { quotaHandlers } from './handlers/quota.mjs';
import { robotHandlers } from './handlers/robots.mjs';
import { invitationHandlers } from './handlers/invitations.mjs';
import { channelHandlers } from './handlers/channels.mjs';
import { aicardHandlers } from './handlers/aicard.mjs';
import { integrationAppHandlers } from './handlers/integrationApps.mjs';
import { callHandlers } from './handlers/calls.mjs';
import { schemaFor } from './callsData.mjs';
import { bearerToken, delay, parseMultipart, sendJson } from './httpUtil.mjs';

const handlers = {
  ...authHandlers,
  ...accountHandlers,
  ...realtimeHandlers,
  ...memoHandlers,
  ...favoriteHandlers,
  ...employeeHandlers,
  ...stickerHandlers,
  ...crmHandlers,
  ...taskHandlers,
  ...lineGroupHandlers,
  ...serviceAiHandlers,
  ...chatWindowHandlers,
  ...pexoHandlers,
  ...adminHandlers,
  ...adminContentHandlers,
  ...quotaHandlers,
  ...robotHandlers,
  ...invitationHandlers,
  ...channelHandlers,
  ...aicardHandlers,
  ...integrationAppHandlers,
  ...callHandlers,
};
const rootFieldOf = (name) => name.charAt(0).toLowerCase() + name.slice(1);
const operationByRootField = new Map(
  [...Object.values(schema.getQueryType().getFields()), ...Object.values(schema.getMutationType().getFields())].map(
    (field) => [field.name, field.name.charAt(0).toUpperCase() + field.name.slice(1)],
  ),
);
// names whose root field keeps its lower-case first letter
for (const name of ['tokenCheck', 'getLessThanSquenceMessages', 'getMoreThanSquenceMessages', 'getBetweenSquenceMessages']) {
  operationByRootField.set(name, name);
}

const chatByStore = new WeakMap();
function chatOperations(store) {
  if (!chatByStore.has(store))
    chatByStore.set(store, {
      ...chatHandlers(store.chat, store.chatHooks),
      ...serviceHandlers(store.chat, store.chatHooks),
    });
  return chatByStore.get(store);
}

function envelope(started, data) {
  return { status: 200, success: true, data, msg: '', code: '', timeCost: Date.now() - started };
}

function refusalEnvelope(started, { msg, code, status }) {
  return { status, success: false, data: null, msg, code, timeCost: Date.now() - started };
}

async function resolveField(fieldName, args, context) {
  const started = Date.now();
  const operation = operationByRootField.get(fieldName) ?? fieldName;
  const handler = handlers[operation] ?? chatOperations(context.store)[operation];
  try {
    // a refusal set through the control routes answers in place of the operation, which does not run
    if (context.refusal) throw context.refusal;
    if (!handler) {
      throw new Refusal(`dev platform: ${operation} is not served yet`, { code: 'NOT_IMPLEMENTED', status: 501 });
    }
    const session = context.store.session(context.token);
    if (!PUBLIC_OPERATIONS.has(operation) && !session) throw unauthorized();
    return envelope(started, await handler(args, { ...context, session }));
  } catch (error) {
    if (error instanceof Refusal) return refusalEnvelope(started, { msg: error.message, code: error.code, status: error.status });
    throw error;
  }
}

function rootValue(context) {
  return new Proxy({}, { get: (_target, field) => (args) => resolveField(String(field), args, context) });
}

function setPath(target, path, value) {
  const steps = path.split('.');
  let node = target;
  for (const step of steps.slice(0, -1)) node = node?.[step];
  if (node && typeof node === 'object') node[steps[steps.length - 1]] = value;
}

async function readOperation(req, body) {
  const type = req.headers['content-type'] ?? '';
  if (!type.startsWith('multipart/form-data')) {
    const operation = JSON.parse(body.toString('utf8') || '{}');
    return { ...operation, files: [], sentVariables: operation.variables };
  }
  const form = await parseMultipart(req, body);
  const operation = JSON.parse(String(form.get('operations') ?? '{}'));
  const map = JSON.parse(String(form.get('map') ?? '{}'));
  const sentVariables = structuredClone(operation.variables ?? {});
  const files = [];
  for (const [index, paths] of Object.entries(map)) {
    const file = form.get(index);
    const bytes = file && typeof file !== 'string' ? Buffer.from(await file.arrayBuffer()) : Buffer.alloc(0);
    const upload = { filename: file?.name ?? '', mimeType: file?.type ?? '', size: file?.size ?? 0, text: bytes.toString('utf8'), bytes };
    for (const path of paths) {
      setPath(operation, path, upload);
      files.push({ index, path, filename: upload.filename, size: upload.size });
    }
  }
  return { ...operation, files, map, sentVariables };
}

export async function handleGraphql(req, res, body, { store, control, realtime, files: fileStore }) {
  let operation;
  try {
    operation = await readOperation(req, body);
  } catch (error) {
    return sendJson(res, 400, { errors: [{ message: `unreadable request: ${error.message}` }] });
  }
  const { query, variables, operationName, files, map, sentVariables } = operation;
  control.log({
    kind: 'graphql',
    method: req.method,
    path: req.url,
    headers: { ...req.headers },
    operationName,
    query,
    variables: sentVariables,
    files,
    map,
  });

  const failure = control.takeFailure({ operationName });
  // `answerLate`: the operation runs (and pushes) at once, only its answer waits
  const late = failure?.kind === 'slow' && failure.answerLate === true;
  if (failure?.kind === 'slow' && !late) await delay(failure.delayMs ?? 5000);
  if (failure?.kind === 'http401' || failure?.kind === 'http403') {
    const status = failure.kind === 'http401' ? 401 : 403;
    return sendJson(res, status, { message: failure.msg ?? (status === 401 ? 'Unauthorized' : 'Forbidden') });
  }
  if (failure?.kind === 'errors') {
    return sendJson(res, 200, { errors: [{ message: failure.msg ?? 'dev platform failure' }], data: null });
  }

  const refusal =
    failure?.kind === 'refusal'
      ? new Refusal(failure.msg ?? 'dev platform refusal', { code: failure.code ?? 'REFUSED', status: failure.status ?? 400 })
      : null;
  const context = { store, realtime, files: fileStore, token: bearerToken(req.headers), headers: req.headers, refusal };
  const result = await run(schemaFor(store, schema), query ?? '', { variableValues: variables ?? {}, operationName, rootValue: rootValue(context) });
  if (late) await delay(failure.delayMs ?? 5000);
  if ((failure?.kind === 'stall' || failure?.kind === 'endless') && result.data) {
    // paged reads that never end: the same refreshTime again (stall), or one that keeps advancing
    const asked = Number(variables?.request?.refreshTime) || 0;
    for (const value of Object.values(result.data)) {
      if (!value?.data || typeof value.data !== 'object') continue;
      value.data.hasNextPage = true;
      value.data.refreshTime = failure.kind === 'stall' ? asked : asked + 1;
    }
  }
  return sendJson(res, 200, result);
}

// Each distinct query text is parsed and validated once per schema, as a server's document cache
// does; what it finds wrong is answered again without running the operation.
const documents = new WeakMap();
const DOCUMENTS_KEPT = 1000;

function checkedDocument(schema, source) {
  const byText = documents.get(schema) ?? new Map();
  documents.set(schema, byText);
  const known = byText.get(source);
  if (known) return known;
  let checked;
  try {
    const document = parse(source);
    const errors = validate(schema, document);
    checked = errors.length > 0 ? { errors } : { document };
  } catch (syntaxError) {
    checked = { errors: [syntaxError] };
  }
  if (byText.size >= DOCUMENTS_KEPT) byText.clear();
  byText.set(source, checked);
  return checked;
}

/** The operation's result, as `graphql()` answers it. */
async function run(schema, source, options) {
  const schemaErrors = validateSchema(schema);
  if (schemaErrors.length > 0) return { errors: schemaErrors };
  const { document, errors } = checkedDocument(schema, source);
  if (errors) return { errors };
  return execute({ schema, document, ...options });
}

export { rootFieldOf };
