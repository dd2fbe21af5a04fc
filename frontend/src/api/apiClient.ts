import { NO_AUTH_HEADER, SKIP_TOKEN_GUARD_HEADER } from '@/graphql/transportOptions';
import { getCommonHeaders } from './commonHeaders';
import { appEnvironment, platformOrigins } from './environment';
import { HttpStatusError, SESSION_INVALID, SESSION_NOT_READY, ServerError } from './errors';
import { parseJsonTolerant } from './jsonTolerant';
import { sessionGuard, type SessionGuard } from './sessionGuard';
import { sendRequest, type FetchLike, type TransportResponse } from './transport';

export interface ApiRequestInit {
  method?: string;
  headers?: HeadersInit;
  body?: BodyInit | null;
  signal?: AbortSignal;
}

const SESSION_HEADERS = ['authorization', 'satoken', 'x-tenant-id'];
const ABSOLUTE_URL = /^[A-Za-z][A-Za-z0-9+.-]*:\/\//;

/** Header names lower-cased, as the page's header container and the relay see them. */
export function toHeaderRecord(headers: HeadersInit | undefined): Record<string, string> {
  const record: Record<string, string> = {};
  if (!headers) return record;
  const entries =
    headers instanceof Headers
      ? Array.from(headers.entries())
      : Array.isArray(headers)
        ? headers
        : Object.entries(headers);
  for (const [name, value] of entries) record[name.toLowerCase()] = String(value);
  return record;
}

export interface ApiClientOptions {
  baseUrl: string;
  fetch?: FetchLike;
  commonHeaders?: () => Promise<Record<string, string>>;
  guard?: SessionGuard;
  /** Origins that may receive the session headers. */
  trustedOrigins?: ReadonlySet<string>;
}

function isPlainBody(body: unknown): boolean {
  return (
    typeof body === 'string' ||
    (typeof FormData !== 'undefined' && body instanceof FormData) ||
    (typeof URLSearchParams !== 'undefined' && body instanceof URLSearchParams) ||
    (typeof Blob !== 'undefined' && body instanceof Blob) ||
    body instanceof ArrayBuffer ||
    ArrayBuffer.isView(body)
  );
}

/** The one HTTP client of the front end: common headers, the session guard, relay or fetch. */
export class ApiClient {
  private readonly baseUrl: string;
  private readonly fetchImpl: FetchLike;
  private readonly commonHeaders: () => Promise<Record<string, string>>;
  private readonly guard: SessionGuard;
  private readonly trustedOrigins: ReadonlySet<string>;

  constructor(options: ApiClientOptions) {
    this.baseUrl = options.baseUrl.replace(/\/+$/, '');
    this.fetchImpl = options.fetch ?? ((input, init) => globalThis.fetch(input, init));
    this.commonHeaders = options.commonHeaders ?? getCommonHeaders;
    this.guard = options.guard ?? sessionGuard;
    this.trustedOrigins = options.trustedOrigins ?? platformOrigins();
  }

  resolveUrl(url: string): string {
    if (ABSOLUTE_URL.test(url)) return url;
    return `${this.baseUrl}/${url.replace(/^\/+/, '')}`;
  }

  /** The last URL judged and its answer: most requests go to the same endpoint. */
  private judged: { url: string; trusted: boolean } | null = null;

  private isTrusted(url: string): boolean {
    if (this.judged?.url === url) return this.judged.trusted;
    let trusted: boolean;
    try {
      trusted = this.trustedOrigins.has(new URL(url).origin);
    } catch {
      trusted = false;
    }
    this.judged = { url, trusted };
    return trusted;
  }

  async request<T = unknown>(url: string, init: ApiRequestInit = {}): Promise<T> {
    const target = this.resolveUrl(url);
    const caller = toHeaderRecord(init.headers);
    const noAuth = NO_AUTH_HEADER in caller;
    const skipGuard = SKIP_TOKEN_GUARD_HEADER in caller;
    delete caller[NO_AUTH_HEADER];
    delete caller[SKIP_TOKEN_GUARD_HEADER];
    const headers = { ...toHeaderRecord(await this.commonHeaders()), ...caller };
    // The session never leaves for a host other than the platform's own.
    const foreign = !this.isTrusted(target);
    if (noAuth || foreign) for (const name of SESSION_HEADERS) delete headers[name];

    const guarded = !noAuth && !skipGuard && !foreign;
    if (guarded) {
      if (!headers.authorization && !headers.satoken) throw new ServerError(SESSION_NOT_READY);
      await this.guard.awaitSessionGuard();
    }

    const response = await sendRequest(this.fetchImpl, {
      url: target,
      method: init.method ?? 'GET',
      headers,
      body: init.body,
      signal: init.signal,
    });
    return this.answer<T>(response, guarded);
  }

  private async answer<T>(response: TransportResponse, guarded: boolean): Promise<T> {
    if (response.status < 200 || response.status > 299) {
      if (response.status === 401 && guarded) {
        if ((await this.guard.checkAfterUnauthorized()) === 'invalid') {
          throw new ServerError(SESSION_INVALID, { status: 401 });
        }
      }
      throw new HttpStatusError(response.status, response.statusText, response.body);
    }
    const contentType = response.headers['content-type'] ?? '';
    if (contentType.includes('application/json')) return parseJsonTolerant(response.body) as T;
    return response.body as T;
  }

  get<T = unknown>(url: string, init: ApiRequestInit = {}): Promise<T> {
    return this.request<T>(url, { ...init, method: 'GET' });
  }

  delete<T = unknown>(url: string, init: ApiRequestInit = {}): Promise<T> {
    return this.request<T>(url, { ...init, method: 'DELETE' });
  }

  post<T = unknown>(url: string, body?: unknown, init: ApiRequestInit = {}): Promise<T> {
    return this.withBody<T>('POST', url, body, init);
  }

  put<T = unknown>(url: string, body?: unknown, init: ApiRequestInit = {}): Promise<T> {
    return this.withBody<T>('PUT', url, body, init);
  }

  private withBody<T>(method: string, url: string, body: unknown, init: ApiRequestInit): Promise<T> {
    if (body === undefined || body === null) return this.request<T>(url, { ...init, method, body: null });
    if (isPlainBody(body)) return this.request<T>(url, { ...init, method, body: body as BodyInit });
    const headers = { ...toHeaderRecord(init.headers), 'content-type': 'application/json;charset=utf-8' };
    return this.request<T>(url, { ...init, method, headers, body: JSON.stringify(body) });
  }
}

let shared: ApiClient | null = null;

/** The shared client, bound to the API host. */
export function apiClient(): ApiClient {
  shared ??= new ApiClient({ baseUrl: appEnvironment.apiBaseUrl });
  return shared;
}
