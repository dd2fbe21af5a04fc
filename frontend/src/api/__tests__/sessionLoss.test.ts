import { describe, expect, it } from 'vitest';
import { ServerError } from '../errors';
import { isSessionLossError } from '../sessionLoss';

describe('isSessionLossError', () => {
  it.each([
    ['status 401', { status: 401 }, true],
    ['status 401 as text', { status: '401' }, true],
    ['code UNAUTHORIZED!', { code: 'UNAUTHORIZED!' }, true],
    ['code token_expired', { code: 'token_expired' }, true],
    ['code LOGIN_REQUIRED', { code: 'LOGIN_REQUIRED' }, true],
    ['code NOT_UNAUTHORIZED', { code: 'NOT_UNAUTHORIZED' }, false],
    ['text with 401', new Error('HTTP 请求失败：401 Unauthorized'), true],
    ['token kicked', { msg: 'token 被踢下線' }, true],
    ['traditional re-login', { message: '請重新登錄' }, true],
    ['simplified re-login', '请重新登录', true],
    ['token expired', { msg: 'Token Expired' }, true],
    ['invalid token', { msg: 'invalid token' }, true],
    ['session expired', { msg: 'Session expired' }, true],
    ['access denied', { msg: 'Access Denied' }, true],
    ['token empty', { msg: 'token不能为空' }, true],
    ['login state lost', { msg: '登錄狀態已失效' }, true],
    ['guard text', new ServerError('登录状态已失效，请重新登录'), true],
    ['plain refusal', { success: false, msg: '名稱重複' }, false],
    ['nothing', null, false],
    // "forbidden" and a 403 count as a lost session
    ['forbidden alone', { msg: 'Forbidden' }, true],
    ['text 403 alone', new Error('HTTP 请求失败：403 Forbidden'), true],
    ['text 4031 is no status', { msg: 'code 4031' }, false],
    ['status 403 without session words', { status: 403, msg: 'no permission' }, false],
    ['status 403 forbidden code', { status: 403, code: 'FORBIDDEN_X', msg: 'no permission' }, true],
    ['status 403 forbidden word', { status: 403, msg: 'forbidden' }, true],
    ['status 403 with token', { status: 403, msg: 'token rejected' }, true],
    ['status 403 with login code', { status: 403, code: '登录失效' }, true],
  ])('%s → %s', (_label, value, expected) => {
    expect(isSessionLossError(value)).toBe(expected);
  });
});
