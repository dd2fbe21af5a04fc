import { NO_AUTH_HEADER, RUNTIME_CONFIG_TIMEOUT_MS } from '@/graphql/transportOptions';
import { buildSettings, webHostForEnvironment } from './environment';
import { graphqlRequest } from './graphqlClient';
import type { Envelope } from './sessionLoss';

export interface RuntimeConfig {
  aicardEnabled?: boolean | null;
  desktopDownloadUrl?: string | null;
  iosDownloadUrl?: string | null;
  androidDownloadUrl?: string | null;
  universalLinkHost?: string | null;
}

/** The web-host form of the query: its own text, without timeCost. */
export const RUNTIME_CONFIG_QUERY =
  'query RuntimeConfig { runtimeConfig { status success msg code data { aicardEnabled desktopDownloadUrl iosDownloadUrl androidDownloadUrl universalLinkHost } } }';

type Send = (signal: AbortSignal) => Promise<{ runtimeConfig?: Envelope<RuntimeConfig> }>;

const defaultSend: Send = (signal) =>
  graphqlRequest({
    operationName: 'RuntimeConfig',
    query: RUNTIME_CONFIG_QUERY,
    headers: { [NO_AUTH_HEADER]: 'true' },
    suppressForceOffline: true,
    signal,
  });

/**
 * Rejects after the limit whatever the transport does: the shell's relay ignores abort signals,
 * so the timer does not rely on them.
 */
export function withTimeLimit<T>(run: (signal: AbortSignal) => Promise<T>, limitMs: number): Promise<T> {
  const controller = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const limit = new Promise<never>((_, reject) => {
    timer = setTimeout(() => {
      controller.abort();
      reject(new Error(`RuntimeConfig timed out after ${limitMs} ms`));
    }, limitMs);
  });
  return Promise.race([run(controller.signal), limit]).finally(() => clearTimeout(timer));
}

export function createRuntimeConfigLoader(send: Send = defaultSend, limitMs = RUNTIME_CONFIG_TIMEOUT_MS) {
  let kept: RuntimeConfig | null = null;
  let pending: Promise<RuntimeConfig | null> | null = null;
  return {
    /** The runtime configuration, or null after a failure, refusal or timeout (asked again next time). */
    load(): Promise<RuntimeConfig | null> {
      if (kept) return Promise.resolve(kept);
      pending ??= withTimeLimit(send, limitMs)
        .then((data) => {
          const envelope = data.runtimeConfig;
          if (!envelope || envelope.success === false || !envelope.data) return null;
          kept = envelope.data;
          return kept;
        })
        .catch(() => null)
        .finally(() => {
          pending = null;
        });
      return pending;
    },
    current(): RuntimeConfig | null {
      return kept;
    },
    /** Drops the kept configuration, as a new page load starts without it. */
    forget(): void {
      kept = null;
    },
  };
}

export const runtimeConfigLoader = createRuntimeConfigLoader();

export function resetRuntimeConfigForTests(): void {
  runtimeConfigLoader.forget();
}

/**
 * The web host for login QR codes and invite links: a named environment's table row; without a
 * name the runtime configuration's universalLinkHost when it is an http or https URL, else the
 * prod web host.
 */
export function webHost(environment?: string, runtime: RuntimeConfig | null = runtimeConfigLoader.current()): string {
  if (environment) return webHostForEnvironment(buildSettings, environment);
  const host = runtime?.universalLinkHost?.trim() ?? '';
  return /^https?:\/\/[^/\s]/i.test(host) ? host.replace(/\/+$/, '') : webHostForEnvironment(buildSettings, 'prod');
}
