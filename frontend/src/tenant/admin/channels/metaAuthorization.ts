// The Meta authorisation of a Facebook page or an Instagram account: a session on the server, its
// page opened in the browser, the session polled every second for at most three minutes, and
// the first account bound to the boss service number. Aborting ends the wait silently.
import { openExternal } from '@/shell';
import { tenantAdminApi } from '../tenantNamespace';
import type { MetaOAuthAccount } from '../adminOperations';
import {
  META_CANCELLED_TEXT,
  META_TIMEOUT_TEXT,
  isAllowedAuthorizeUrl,
  metaPollOutcome,
  type MetaChannel,
} from './channelRules';

export const META_POLL_INTERVAL_MS = 1000;
export const META_POLL_LIMIT_MS = 180_000;

export class MetaCancelledError extends Error {
  constructor() {
    super(META_CANCELLED_TEXT);
    this.name = 'MetaCancelledError';
  }
}

function wait(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(new MetaCancelledError());
    const timer = setTimeout(() => {
      signal.removeEventListener('abort', stop);
      resolve();
    }, ms);
    const stop = () => {
      clearTimeout(timer);
      reject(new MetaCancelledError());
    };
    signal.addEventListener('abort', stop, { once: true });
  });
}

export type MetaPhase = 'waiting' | 'binding';

/** The time the polling runs on; tests pass a virtual one. */
export interface MetaClock {
  now(): number;
  wait(ms: number, signal: AbortSignal): Promise<void>;
}

const REAL_CLOCK: MetaClock = { now: () => Date.now(), wait };

/** Runs the authorisation to its bind; throws the text to show, or `MetaCancelledError`. */
export async function authorizeAndBindMeta(input: {
  channel: MetaChannel;
  serviceNumberId: string;
  signal: AbortSignal;
  onPhase(phase: MetaPhase): void;
  clock?: MetaClock;
}): Promise<void> {
  const { channel, serviceNumberId, signal, clock = REAL_CLOCK } = input;
  if (!serviceNumberId) throw new Error('缺少服務號 ID，無法啟動 Meta 授權');
  const api = tenantAdminApi();
  const session = await api.createMetaOAuthSession({ channel, serviceNumberId });
  if (signal.aborted) throw new MetaCancelledError();
  if (!isAllowedAuthorizeUrl(session.authorizeUrl)) throw new Error('建立 Meta 授權會話失敗');
  await openExternal(session.authorizeUrl ?? '', 'channelAuthorization');
  input.onPhase('waiting');

  const started = clock.now();
  let account: MetaOAuthAccount | null = null;
  while (!account) {
    await clock.wait(META_POLL_INTERVAL_MS, signal);
    if (clock.now() - started >= META_POLL_LIMIT_MS) throw new Error(META_TIMEOUT_TEXT);
    const outcome = metaPollOutcome(await api.pollMetaOAuthSession(session.state));
    if (signal.aborted) throw new MetaCancelledError();
    if (outcome.kind === 'failed') throw new Error(outcome.text);
    if (outcome.kind === 'account') account = outcome.account;
  }

  input.onPhase('binding');
  const bound =
    channel === 'facebook'
      ? await api.bindFacebookChannel({
          serviceNumberId,
          code: account.id,
          accessToken: account.accessToken ?? '',
          name: account.name,
        })
      : await api.bindInstagramChannel({
          serviceNumberId,
          code: account.id,
          accessToken: account.accessToken ?? '',
          name: account.name,
          pictureUrl: account.pictureUrl,
          groupCode: account.groupCode,
          groupName: account.groupName,
        });
  if (bound === false) throw new Error('綁定失敗');
}
