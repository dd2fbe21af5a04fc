import { parseJsonTolerant } from './jsonTolerant';

export const SESSION_NOT_READY = '登录状态未就绪，请重新登录';
export const SESSION_INVALID = '登录状态已失效，请重新登录';

/** A failure that carries the server's status, code and msg where known. */
export class ServerError extends Error {
  readonly status?: number;
  readonly code?: string;
  readonly msg?: string;

  constructor(message: string, details: { status?: number; code?: string; msg?: string } = {}) {
    super(message);
    this.name = 'ServerError';
    this.status = details.status;
    this.code = details.code;
    this.msg = details.msg;
  }
}

function nonEmpty(value: unknown): string {
  return typeof value === 'string' && value.trim() ? value : '';
}

/** The server's message in an error body: GraphQL errors, else message, msg or error; else the text. */
export function serverMessageOf(body: string): string {
  let parsed: unknown;
  try {
    parsed = parseJsonTolerant(body);
  } catch {
    return body.trim();
  }
  if (!parsed || typeof parsed !== 'object') return body.trim();
  const record = parsed as Record<string, unknown>;
  if (Array.isArray(record.errors)) {
    const joined = record.errors
      .map((entry) => nonEmpty((entry as Record<string, unknown> | null)?.message))
      .filter(Boolean)
      .join('\n');
    if (joined) return joined;
  }
  return nonEmpty(record.message) || nonEmpty(record.msg) || nonEmpty(record.error);
}

/** "<prefix><status> <statusText>" followed by "：<server message>" when there is one. */
export function statusFailureText(prefix: string, status: number, statusText: string, body: string): string {
  const message = serverMessageOf(body);
  const head = `${prefix}${status} ${statusText}`;
  return message ? `${head}：${message}` : head;
}

export class HttpStatusError extends ServerError {
  constructor(status: number, statusText: string, body: string, prefix = 'HTTP 请求失败：') {
    super(statusFailureText(prefix, status, statusText, body), { status });
    this.name = 'HttpStatusError';
  }
}
