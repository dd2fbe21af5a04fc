import { callCommand, getShellInvoke, isDesktopShell } from '@/shell';

/** What the transport hands back, whichever way the request went. */
export interface TransportResponse {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
}

export interface TransportRequest {
  url: string;
  method: string;
  headers: Record<string, string>;
  body?: BodyInit | null;
  signal?: AbortSignal;
}

/** The relay's answer as this transport reads it: missing parts get their empty values. */
interface RelayAnswer {
  status: number;
  statusText: string;
  headers?: Record<string, string>;
  body?: string;
}

export type FetchLike = (input: string, init: RequestInit) => Promise<Response>;

async function viaRelay(request: TransportRequest): Promise<TransportResponse> {
  const invoke = await getShellInvoke();
  if (!invoke) throw new Error('desktop shell unavailable: http_request');
  const relayed: Record<string, unknown> = { url: request.url, method: request.method };
  if (Object.keys(request.headers).length) relayed.headers = request.headers;
  if (typeof request.body === 'string') relayed.body = request.body;
  const answer: RelayAnswer = await callCommand(invoke, 'http_request', { request: relayed });
  return {
    status: answer.status,
    statusText: answer.statusText ?? '',
    headers: answer.headers ?? {},
    body: answer.body ?? '',
  };
}

async function viaFetch(fetchImpl: FetchLike, request: TransportRequest): Promise<TransportResponse> {
  const response = await fetchImpl(request.url, {
    method: request.method,
    headers: request.headers,
    body: request.body ?? undefined,
    signal: request.signal,
  });
  const headers: Record<string, string> = {};
  response.headers.forEach((value, name) => {
    headers[name.toLowerCase()] = value;
  });
  return { status: response.status, statusText: response.statusText, headers, body: await response.text() };
}

/**
 * Inside the desktop shell a request with no body or a text body goes through the shell's
 * `http_request` relay (the abort signal has no effect there); every other one uses fetch.
 */
export function sendRequest(fetchImpl: FetchLike, request: TransportRequest): Promise<TransportResponse> {
  const body = request.body;
  const relayable = body === undefined || body === null || typeof body === 'string';
  if (relayable && isDesktopShell()) return viaRelay(request);
  return viaFetch(fetchImpl, request);
}
