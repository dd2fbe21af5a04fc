import { ServerError, SESSION_INVALID } from './errors';
import { logoutSession } from './sessionAccess';
import { answersEarlierSession, carrySentToken } from './sentSession';

export const FORCE_OFFLINE_REASON_KEY = 'lumo_force_offline_reason';

const LOSS_CODES = [/^UNAUTHORIZED!?$/i, /^TOKEN_/i, /^LOGIN_/i];
const LOSS_TEXTS = [
  /\b40[13]\b/,
  /\bunauthorized!?\b/i,
  /\bforbidden\b/i,
  /token\s*被踢下[線线]/i,
  /請重新登[錄录]/,
  /请重新登[录錄]/,
  /token\s*(expired|invalid)/i,
  /(expired|invalid)\s*token/i,
  /session\s*expired/i,
  /access\s*denied/i,
  /token\s*(不能為空|不能为空)/i,
  /登[錄录][狀状][態态]已失效/,
  /登录状态已失效/,
];
const FORBIDDEN_WITH_SESSION_WORD = /unauthorized|forbidden|token|登[錄录]|登录/i;

interface LossFacts {
  status: number;
  code: string;
  text: string;
}

function factsOf(value: unknown): LossFacts {
  if (value && typeof value === 'object') {
    const record = value as Record<string, unknown>;
    const texts = [record.message, record.msg].filter(
      (item): item is string => typeof item === 'string' && item !== '',
    );
    return {
      status: Number(record.status),
      code: typeof record.code === 'string' ? record.code : '',
      text: texts.join('\n'),
    };
  }
  return { status: Number.NaN, code: '', text: value === undefined || value === null ? '' : String(value) };
}

/** True when the value says the login session is gone: a 401, a token or login code, or such a text. */
export function isSessionLossError(value: unknown): boolean {
  const { status, code, text } = factsOf(value);
  if (status === 401) return true;
  if (code && LOSS_CODES.some((pattern) => pattern.test(code))) return true;
  if (text && LOSS_TEXTS.some((pattern) => pattern.test(text))) return true;
  return status === 403 && FORBIDDEN_WITH_SESSION_WORD.test(`${code}\n${text}`);
}

function messageOf(value: unknown): string {
  if (value instanceof Error) return value.message;
  if (value && typeof value === 'object' && typeof (value as { message?: unknown }).message === 'string') {
    return (value as { message: string }).message;
  }
  return value === undefined || value === null ? '' : String(value);
}

/** Logs out (the session's drop tears the real-time channel down) and goes to the login route. */
export async function forceLogout(reason?: string): Promise<void> {
  const trimmed = reason?.trim() ?? '';
  if (trimmed) {
    try {
      globalThis.sessionStorage?.setItem(FORCE_OFFLINE_REASON_KEY, trimmed);
    } catch {
      // storage unavailable: the login page shows no reason
    }
  }
  await logoutSession();
  if (typeof location === 'undefined') return;
  if (trimmed) location.hash = '/login?mode=scan';
  else if (!location.hash.startsWith('#/login')) location.hash = '/login';
}

/** Returns and removes the reason of the last forced logout. */
export function takeForceOfflineReason(): string | null {
  try {
    const reason = globalThis.sessionStorage?.getItem(FORCE_OFFLINE_REASON_KEY) ?? null;
    globalThis.sessionStorage?.removeItem(FORCE_OFFLINE_REASON_KEY);
    return reason;
  } catch {
    return null;
  }
}

/**
 * Forces the logout when the value is a session loss; true when it did. A loss reported for a
 * request sent under an earlier session (before a new sign-in) leaves the current session alone.
 */
export async function handleSessionLoss(value: unknown): Promise<boolean> {
  if (!isSessionLossError(value) || answersEarlierSession(value)) return false;
  await forceLogout(messageOf(value));
  return true;
}

export interface Envelope<T = unknown> {
  status?: number;
  success?: boolean;
  data?: T;
  msg?: string;
  message?: string;
  code?: string;
  timeCost?: number;
}

function trimmedText(value: unknown): string {
  return typeof value === 'string' ? value.trim() : '';
}

export function envelopeError(envelope: Envelope, fallbackText: string): ServerError {
  const message = trimmedText(envelope.msg) || trimmedText(envelope.message) || fallbackText;
  const error = new ServerError(message, { status: envelope.status, code: envelope.code, msg: envelope.msg });
  return carrySentToken(envelope, error);
}

/** Throws the envelope's refusal, after the session-loss handling. */
export async function throwEnvelopeError(envelope: Envelope, fallbackText: string): Promise<never> {
  const error = envelopeError(envelope, fallbackText);
  await handleSessionLoss(error);
  throw error;
}

export { SESSION_INVALID };
