import { rootFieldOf } from '@/graphql/operationText';
import { SUPPRESS_FORCE_OFFLINE_OPERATIONS } from '@/graphql/transportOptions';
import { apiClient, toHeaderRecord, type ApiClient } from './apiClient';
import { appEnvironment } from './environment';
import { SESSION_INVALID, ServerError } from './errors';
import { buildMultipartForm } from './multipartForm';
import { sessionToken } from './sessionAccess';
import { handleSessionLoss, isSessionLossError } from './sessionLoss';
import { carrySentToken, markSentWith } from './sentSession';

export interface GraphqlRequestOptions {
  operationName: string;
  query: string;
  variables?: Record<string, unknown>;
  headers?: HeadersInit;
  signal?: AbortSignal;
  suppressForceOffline?: boolean;
}

export interface GraphqlMultipartRequestOptions extends Omit<GraphqlRequestOptions, 'headers'> {
  /** Form whose file entries are named by their variable path, e.g. "request.file". */
  body: FormData;
}

const SUPPRESSED_NAMES = new Set(SUPPRESS_FORCE_OFFLINE_OPERATIONS);
const SUPPRESSED_ROOT_FIELDS = new Set(SUPPRESS_FORCE_OFFLINE_OPERATIONS.map(rootFieldOf));

const JSON_HEADERS = {
  'Apollo-Require-Preflight': 'true',
  'Content-Type': 'application/json;charset=utf-8',
  'ngrok-skip-browser-warning': 'true',
};
const MULTIPART_HEADERS = { 'Apollo-Require-Preflight': 'true', 'ngrok-skip-browser-warning': 'true' };

interface GraphqlBody {
  data?: Record<string, unknown> | null;
  errors?: { message?: string }[];
}

function suppressed(options: GraphqlRequestOptions): boolean {
  return options.suppressForceOffline ?? SUPPRESSED_NAMES.has(options.operationName);
}

function isEnvelope(value: unknown): value is Record<string, unknown> {
  return Boolean(value) && typeof value === 'object' && !Array.isArray(value);
}

async function checkRootEnvelopes(data: Record<string, unknown>): Promise<void> {
  for (const [field, value] of Object.entries(data)) {
    if (SUPPRESSED_ROOT_FIELDS.has(field) || !isEnvelope(value) || value.success !== false) continue;
    if (!isSessionLossError(value)) continue;
    const text = [value.msg, value.message].find((item) => typeof item === 'string' && item) as string | undefined;
    const error = new ServerError(text ?? SESSION_INVALID, {
      status: typeof value.status === 'number' ? value.status : undefined,
      code: typeof value.code === 'string' ? value.code : undefined,
      msg: typeof value.msg === 'string' ? value.msg : undefined,
    });
    await handleSessionLoss(carrySentToken(value, error));
  }
}

function dataOf(body: GraphqlBody | string): Record<string, unknown> {
  const parsed = typeof body === 'string' ? (JSON.parse(body) as GraphqlBody) : body;
  if (Array.isArray(parsed.errors) && parsed.errors.length) {
    throw new ServerError(parsed.errors.map((entry) => entry?.message ?? '').join('\n'));
  }
  if (!parsed.data) throw new ServerError('BFF 返回为空');
  return parsed.data;
}

export interface GraphqlClient {
  graphqlRequest<T = Record<string, unknown>>(options: GraphqlRequestOptions): Promise<T>;
  graphqlMultipartRequest<T = Record<string, unknown>>(options: GraphqlMultipartRequestOptions): Promise<T>;
}

export function createGraphqlClient(resolve: () => { bffUrl: string; api: ApiClient }): GraphqlClient {
  function target(): { bffUrl: string; api: ApiClient } {
    const bound = resolve();
    if (!bound.bffUrl) {
      throw new ServerError('未配置 BFF 地址（VITE_BFF_GRAPHQL_URL 或 VITE_BFF_BASE_URL）');
    }
    return bound;
  }

  async function run<T>(options: GraphqlRequestOptions, send: () => Promise<GraphqlBody | string>): Promise<T> {
    const quiet = suppressed(options);
    const token = sessionToken();
    let data: Record<string, unknown>;
    try {
      data = dataOf(await send());
    } catch (error) {
      markSentWith(error, token);
      if (!quiet) await handleSessionLoss(error);
      throw error;
    }
    // Each root field's envelope remembers the session it answers, for refusals judged later.
    for (const value of Object.values(data)) markSentWith(value, token);
    if (!quiet) await checkRootEnvelopes(data);
    return data as T;
  }

  return {
    graphqlRequest<T>(options: GraphqlRequestOptions): Promise<T> {
      const { bffUrl, api } = target();
      const body = JSON.stringify({
        query: options.query,
        variables: options.variables ?? {},
        operationName: options.operationName,
      });
      return run<T>(options, () =>
        api.request<GraphqlBody | string>(bffUrl, {
          method: 'POST',
          headers: { ...JSON_HEADERS, ...toHeaderRecord(options.headers) },
          body,
          signal: options.signal,
        }),
      );
    },
    graphqlMultipartRequest<T>(options: GraphqlMultipartRequestOptions): Promise<T> {
      const { bffUrl, api } = target();
      const form = buildMultipartForm({
        operationName: options.operationName,
        query: options.query,
        variables: options.variables ?? {},
        body: options.body,
      });
      return run<T>(options, () =>
        api.request<GraphqlBody | string>(bffUrl, {
          method: 'POST',
          headers: MULTIPART_HEADERS,
          body: form,
          signal: options.signal,
        }),
      );
    },
  };
}

const defaultClient = createGraphqlClient(() => ({ bffUrl: appEnvironment.bffBaseUrl, api: apiClient() }));

export const graphqlRequest = defaultClient.graphqlRequest;
export const graphqlMultipartRequest = defaultClient.graphqlMultipartRequest;
