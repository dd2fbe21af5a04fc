// The Meta authorisation as the dev platform plays it: /__control/meta settles a session
// (complete, fail or expire), and /meta/authorize is the page the client opens.
import { metaSessionByState, resetChannels, settleMetaSession } from './handlers/channels.mjs';

const escapeHtml = (text) =>
  String(text).replace(/[&<>"']/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]);

/**
 * `/__control/meta` POST { state?, outcome, accounts?, errorMessage? } settles a Meta session;
 * `/__control/channels/reset` POST puts every tenant's channels back to the seeds. Null for other
 * paths.
 */
export function handleChannelControl(path, method, input, state) {
  if (path === '/__control/channels/reset' && method === 'POST') {
    resetChannels(state.store);
    return { status: 200, body: { ok: true } };
  }
  if (path !== '/__control/meta' || method !== 'POST') return null;
  const error = settleMetaSession(state.store, input);
  return error ? { status: 400, body: { message: error } } : { status: 200, body: { ok: true } };
}

/** The authorisation page of a session; null for other paths. */
export function metaAuthorizePage(url, store) {
  const { pathname, searchParams } = new URL(url, 'http://dev-platform');
  if (pathname !== '/meta/authorize') return null;
  const session = metaSessionByState(store, searchParams.get('state') ?? '');
  if (!session) return { status: 404, html: '<!doctype html><title>Meta</title><p>no such session</p>' };
  return {
    status: 200,
    html: `<!doctype html><meta charset="utf-8"><title>Meta 授權</title>
<h1>Meta 授權（開發平台）</h1>
<p data-channel="${escapeHtml(session.channel)}">${escapeHtml(session.channel)} · ${escapeHtml(session.status)}</p>`,
  };
}
