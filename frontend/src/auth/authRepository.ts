// The `auth` namespace of the data client: the login operations against the server and the
// session's local copy, plus the account and tenant operations of the signed-in session.
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import { ServerError } from '@/api/errors';
import { operationCatalogue } from '@/graphql/catalogue';
import * as localSession from '@/auth/sessionStatements';
import type { AuthSession } from './authTypes';
import { readQrLoginResult, sessionFromLoginResult, type QrPollOutcome } from './sessionRecord';
import { createAccountOperations, type AccountOperations } from '@/tenant/accountOperations';

export const AUTH_TEXTS = {
  requestOtp: '获取验证码失败',
  login: '登录失败',
  qrLogin: '扫码登录失败',
  autoLogin: '自動登入失敗',
  thirdLogin: '第三方登录失败',
  rememberMe: '取得記住登入憑證失敗',
  qrCode: '生成二维码失败',
  logout: '登出失敗',
} as const;

type Raw = Record<string, unknown>;

export interface PhoneNumber {
  countryCode: string;
  mobile: string;
}

export interface LoginPoll {
  loginStatus: 'Agree' | 'Scan' | 'Reject' | null;
  session?: AuthSession;
}

export interface AuthServerSource {
  requestQrCodeLogin(): Promise<string>;
  requestOtp(phone: PhoneNumber): Promise<{ requestId: string; expiresInSeconds: number }>;
  verifyOtp(input: { phone: PhoneNumber; code: string; requestId: string }): Promise<AuthSession>;
  loginWithQrCode(input: { onceToken: string }): Promise<LoginPoll>;
  checkRememberMeLumo(): Promise<{ onceToken: string; rememberMe: boolean }>;
  loginWithAutoLumo(input: {
    accountId: string;
    onceToken: string;
    tokenId: string;
  }): Promise<LoginPoll>;
  lineLogin(input: { lineId: string }): Promise<AuthSession>;
  logout(): Promise<void>;
  /** True when the server accepts the session's token. */
  tokenCheck(): Promise<boolean>;
}

const { accountLogin } = operationCatalogue;

function pollOf(outcome: QrPollOutcome): LoginPoll {
  switch (outcome.kind) {
    case 'session':
      return { loginStatus: 'Agree', session: outcome.session };
    case 'scan':
      return { loginStatus: 'Scan' };
    case 'reject':
      return { loginStatus: 'Reject' };
    default:
      return { loginStatus: null };
  }
}

export const authServerSource: AuthServerSource = {
  async requestQrCodeLogin() {
    const token = await callOperation<unknown>(accountLogin.requestQrCodeLogin, undefined, {
      fallbackText: AUTH_TEXTS.qrCode,
    });
    if (typeof token !== 'string' || !token.trim()) throw new ServerError(AUTH_TEXTS.qrCode);
    return token;
  },
  async requestOtp(phone) {
    const data = await callOperation<Raw>(
      accountLogin.requestLoginOtp,
      { requestLoginOtpRequest2: { countryCode: phone.countryCode, mobile: phone.mobile } },
      { fallbackText: AUTH_TEXTS.requestOtp },
    );
    const requestId = typeof data.onceToken === 'string' ? data.onceToken : '';
    if (!requestId) throw new ServerError(AUTH_TEXTS.requestOtp);
    return {
      requestId,
      expiresInSeconds: typeof data.validSecond === 'number' ? data.validSecond : 60,
    };
  },
  async verifyOtp({ phone, code, requestId }) {
    const data = await callOperation<Raw>(
      accountLogin.loginWithOtp,
      { request: { onceToken: requestId, checkCode: code } },
      { fallbackText: AUTH_TEXTS.login },
    );
    return sessionFromLoginResult(data, { phone: phone.mobile });
  },
  async loginWithQrCode({ onceToken }) {
    const data = await callOperation<Raw>(
      accountLogin.loginWithQRcode,
      { request: { onceToken } },
      { fallbackText: AUTH_TEXTS.qrLogin },
    );
    return pollOf(readQrLoginResult(data));
  },
  async checkRememberMeLumo() {
    const data = await callOperation<Raw>(accountLogin.checkRememberMeLumo, undefined, {
      fallbackText: AUTH_TEXTS.rememberMe,
    });
    const onceToken = typeof data.onceToken === 'string' ? data.onceToken : '';
    if (!onceToken) throw new ServerError(AUTH_TEXTS.rememberMe);
    return { onceToken, rememberMe: data.rememberMe === true };
  },
  async loginWithAutoLumo(request) {
    const data = await callOperation<Raw>(
      accountLogin.loginWithAutoLumo,
      { request },
      { fallbackText: AUTH_TEXTS.autoLogin },
    );
    return pollOf(readQrLoginResult(data));
  },
  async lineLogin({ lineId }) {
    const data = await callOperation<Raw>(
      accountLogin.loginWithThird,
      { request: { thirdChannel: 'Line', scopeId: lineId } },
      { fallbackText: AUTH_TEXTS.thirdLogin },
    );
    return sessionFromLoginResult(data, { lineId });
  },
  async logout() {
    const envelope = await callOperationEnvelope(accountLogin.logout, undefined, {
      fallbackText: AUTH_TEXTS.logout,
    });
    if (envelope.success === false)
      throw new ServerError(envelope.msg?.trim() || AUTH_TEXTS.logout);
  },
  async tokenCheck() {
    const envelope = await callOperationEnvelope(accountLogin.tokenCheck, undefined, {
      fallbackText: AUTH_TEXTS.login,
    });
    return envelope.success === true && envelope.data !== false;
  },
};

export interface AuthRepository extends AuthServerSource, AccountOperations {
  getStoredSession(): Promise<AuthSession | null>;
  persistSession(session: AuthSession): Promise<void>;
}

async function saved(session: AuthSession): Promise<AuthSession> {
  await localSession.saveSession(session);
  return session;
}

async function savedPoll(poll: LoginPoll): Promise<LoginPoll> {
  if (poll.session) await localSession.saveSession(poll.session);
  return poll;
}

/** The server source wrapped with the writes of the local copy. */
export function createAuthRepository(server: AuthServerSource = authServerSource): AuthRepository {
  return {
    ...server,
    ...createAccountOperations(),
    verifyOtp: async (input) => saved(await server.verifyOtp(input)),
    loginWithQrCode: async (input) => savedPoll(await server.loginWithQrCode(input)),
    loginWithAutoLumo: async (input) => savedPoll(await server.loginWithAutoLumo(input)),
    lineLogin: async (input) => saved(await server.lineLogin(input)),
    getStoredSession: () => localSession.getStoredSession(),
    persistSession: (session) => localSession.persistSession(session),
    async logout() {
      try {
        await server.logout();
      } finally {
        await localSession.logout();
      }
    },
  };
}
