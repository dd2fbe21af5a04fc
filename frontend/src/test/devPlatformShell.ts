// The in-process dev platform behind the fake shell: the shell's `http_request` relay is answered
// by the platform on a free loopback port (addresses of the default dev origin are redirected
// there), and the `db_*` commands by sql.js. Screens then run their real request pipeline.
import { startDevPlatform } from '../../../tools/dev-platform/src/app.mjs';
import { DEV_PLATFORM_ORIGIN } from '@/api/environment';
import { installFakeShell, type FakeShell } from './fakeShell';

export interface DevPlatform {
  url: string;
  store: {
    accounts: Array<Record<string, unknown>>;
    reports: Array<Record<string, unknown>>;
    tenants: Array<Record<string, unknown>>;
  };
  close(): Promise<void>;
}

export interface LoggedRequest {
  /** When the platform received it (milliseconds since the epoch). */
  at: number;
  kind: string;
  operationName?: string;
  /** The URL path of a REST request. */
  path?: string;
  headers: Record<string, string>;
  variables?: Record<string, unknown>;
}

/**
 * `url` with the default dev origin swapped for the test's platform. Only that exact origin is
 * swapped: the platform's own address may begin with the same digits (port 41803 starts with
 * 4180), and a plain prefix swap would then turn it into another port.
 */
export function toPlatform(url: string, platform: DevPlatform): string {
  if (!url.startsWith(DEV_PLATFORM_ORIGIN)) return url;
  const rest = url.slice(DEV_PLATFORM_ORIGIN.length);
  return rest === '' || '/?#'.includes(rest[0]!) ? platform.url + rest : url;
}

export async function startPlatform(): Promise<DevPlatform> {
  return (await startDevPlatform({ port: 0 })) as unknown as DevPlatform;
}

export async function control<T = unknown>(
  platform: DevPlatform,
  path: string,
  method = 'GET',
  body?: unknown,
): Promise<T> {
  const response = await fetch(`${platform.url}/__control/${path}`, {
    method,
    headers: { 'content-type': 'application/json' },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await response.json()) as T;
}

/** The requests the platform logged: all of them, or those of one GraphQL operation. */
export async function requestsOf(
  platform: DevPlatform,
  operationName?: string,
): Promise<LoggedRequest[]> {
  const all = await control<LoggedRequest[]>(platform, 'requests');
  if (operationName === undefined) return all;
  return all.filter((entry) => entry.operationName === operationName);
}

interface RelayRequest {
  url: string;
  method: string;
  headers?: Record<string, string>;
  body?: string;
}

// jsdom's FormData is not encoded by Node's fetch: write the multipart body by hand, as a
// browser would send it.
export async function encodeForm(form: FormData): Promise<{ body: Uint8Array; type: string }> {
  const boundary = `----lumo${Math.random().toString(16).slice(2)}`;
  const parts: Uint8Array[] = [];
  const text = (value: string) => parts.push(new TextEncoder().encode(value));
  for (const [name, value] of form.entries()) {
    if (typeof value === 'string') {
      text(`--${boundary}\r\nContent-Disposition: form-data; name="${name}"\r\n\r\n${value}\r\n`);
    } else {
      const file = value as File;
      text(
        `--${boundary}\r\nContent-Disposition: form-data; name="${name}"; filename="${file.name}"\r\nContent-Type: ${file.type || 'application/octet-stream'}\r\n\r\n`,
      );
      parts.push(new Uint8Array(await file.arrayBuffer()));
      text('\r\n');
    }
  }
  text(`--${boundary}--\r\n`);
  const body = new Uint8Array(parts.reduce((n, p) => n + p.length, 0));
  let offset = 0;
  for (const part of parts) {
    body.set(part, offset);
    offset += part.length;
  }
  return { body, type: `multipart/form-data; boundary=${boundary}` };
}

/** Requests that bypass the relay (multipart uploads) reach the platform through this fetch. */
export function platformFetch(
  platform: DevPlatform,
  nodeFetch: typeof fetch = fetch,
): typeof fetch {
  return (async (input: RequestInfo | URL, init: RequestInit = {}) => {
    const url = toPlatform(String(input), platform);
    if (!(init.body instanceof FormData)) return nodeFetch(url, init);
    const { body, type } = await encodeForm(init.body);
    const headers = { ...(init.headers as Record<string, string>), 'content-type': type };
    return nodeFetch(url, { ...init, body: body as unknown as BodyInit, headers });
  }) as typeof fetch;
}

export async function installPlatformShell(platform: DevPlatform): Promise<FakeShell> {
  const shell = await installFakeShell({ database: true });
  shell.on('http_request', async (args) => {
    const request = (args as { request: RelayRequest }).request;
    const url = toPlatform(request.url, platform);
    const response = await fetch(url, {
      method: request.method,
      headers: request.headers,
      body: request.body,
    });
    const headers: Record<string, string> = {};
    response.headers.forEach((value, name) => {
      headers[name] = value;
    });
    return {
      status: response.status,
      statusText: response.statusText,
      headers,
      body: await response.text(),
    };
  });
  shell.on('update_unread_count', () => null);
  shell.on('set_widget_session_enabled', () => null);
  shell.on('log_frontend', () => null);
  return shell;
}
