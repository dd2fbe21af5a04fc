// Login, session and token operations of the demo tenant.
import { DEMO_OTP } from '../store.mjs';
import { Refusal } from '../refusal.mjs';

/** Operations that answer without a session. */
export const PUBLIC_OPERATIONS = new Set([
  'RequestLoginOtp',
  'RequestQrCodeLogin',
  'LoginWithOtp',
  'LoginWithQRcode',
  'LoginWithThird',
  'LoginWithAutoLumo',
  'tokenCheck',
  'RuntimeConfig',
  'CheckVersion',
]);

export const authHandlers = {
  RequestLoginOtp({ requestLoginOtpRequest2: input }, { store }) {
    const countryCode = String(input?.countryCode ?? '');
    const mobile = String(input?.mobile ?? '').replace(/^0/, '');
    if (!/^\+\d{1,4}$/.test(countryCode) || !/^\d{6,15}$/.test(mobile)) {
      throw new Refusal('手機號碼格式不正確', { code: 'MOBILE_INVALID' });
    }
    // A number nobody uses yet registers a new account with an empty name.
    const account = store.accountByPhone(countryCode, mobile) ?? store.registerAccount(countryCode, mobile);
    const onceToken = store.issueOnceToken('otp', { accountId: account.accountId });
    return { onceToken, validSecond: 60, retryAfter: 60 };
  },

  LoginWithOtp({ request }, { store }) {
    const entry = store.onceToken(request?.onceToken);
    if (!entry || entry.kind !== 'otp') throw new Refusal('驗證碼已過期', { code: 'OTP_EXPIRED' });
    if (request?.checkCode !== DEMO_OTP) throw new Refusal('驗證碼錯誤', { code: 'OTP_INCORRECT' });
    store.consumeOnceToken(request.onceToken);
    const account = store.accountById(entry.accountId);
    return store.loginResult(account, store.openSession(account.accountId));
  },

  RequestQrCodeLogin(_args, { store }) {
    return store.issueOnceToken('qr');
  },

  LoginWithQRcode({ request }, { store }) {
    const entry = store.onceToken(request?.onceToken);
    if (!entry || entry.kind !== 'qr') throw new Refusal('二維碼已過期', { code: 'QR_EXPIRED' });
    // not scanned yet: an answer without a status
    if (entry.status === 'Waiting') return {};
    if (entry.status === 'Scan' || entry.status === 'Reject') return { loginStatus: entry.status };
    store.consumeOnceToken(request.onceToken);
    const account = store.accountById(entry.accountId);
    return store.loginResult(account, store.openSession(account.accountId));
  },

  LoginWithThird() {
    throw new Refusal('示範團隊未綁定第三方登入', { code: 'THIRD_LOGIN_UNAVAILABLE' });
  },

  // A remembered device is confirmed at once; otherwise the phone answers through /__control/qr.
  CheckRememberMeLumo(_args, { store, session }) {
    const rememberMe = store.deviceRemembered;
    const onceToken = store.issueOnceToken('remember', {
      accountId: session.accountId,
      status: rememberMe ? 'Agree' : 'Waiting',
    });
    return { onceToken, rememberMe };
  },

  LoginWithAutoLumo({ request }, { store }) {
    const entry = store.onceToken(request?.onceToken);
    const session = store.session(request?.tokenId);
    if (!entry || entry.kind !== 'remember' || !session || session.accountId !== request?.accountId) {
      throw new Refusal('自動登入失敗', { code: 'LOGIN_REMEMBER_INVALID' });
    }
    if (entry.status === 'Waiting' || entry.status === 'Scan') return { loginStatus: 'Scan' };
    if (entry.status === 'Reject') {
      store.consumeOnceToken(request.onceToken);
      return { loginStatus: 'Reject' };
    }
    store.consumeOnceToken(request.onceToken);
    const account = store.accountById(session.accountId);
    return store.loginResult(account, store.openSession(account.accountId, session.tenantId));
  },

  Logout(_args, { store, token }) {
    store.closeSession(token);
    return true;
  },

  tokenCheck(_args, { session }) {
    return session !== null;
  },
};
