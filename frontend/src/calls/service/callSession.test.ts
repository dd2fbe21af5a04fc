// Building sessions from the platform's answers, the media server addresses a session may carry,
// and the texts of a gateway without the call schema.
import { describe, expect, it } from 'vitest';
import {
  CALL_SCHEMA_MISSING_TEXTS,
  callSchemaMissingText,
  explainCallSchemaError,
} from './callSchemaSupport';
import { createdCallId, sessionFromDeviceSwitch, sessionFromJoin } from './callSession';
import { checkMediaServerUrl, loggableUrl } from './mediaServerUrl';

const DEV_BUILD = { bffBaseUrl: 'http://127.0.0.1:4180/graphql' };
const PROD_BUILD = { bffBaseUrl: 'https://bff.example/graphql' };

describe('session of a join', () => {
  const ok = { callSessionId: ' call-1 ', livekitUrl: ' wss://media.example ', token: ' tok ' };
  it.each([
    ['empty token', { ...ok, token: '  ' }, 'JoinCall 回傳缺少 token'],
    ['no token', { ...ok, token: null }, 'JoinCall 回傳缺少 token'],
    ['blank address', { ...ok, livekitUrl: ' ' }, 'JoinCall 回傳缺少 livekitUrl'],
    ['no id anywhere', { ...ok, callSessionId: '' }, 'JoinCall 回傳缺少 callSessionId'],
    [
      'plain socket address',
      { ...ok, livekitUrl: 'ws://media.example' },
      'JoinCall 回傳的 livekitUrl 不是安全連線（ws:）',
    ],
    [
      'unparsable address',
      { ...ok, livekitUrl: 'media.example' },
      'JoinCall 回傳的 livekitUrl 無法解析',
    ],
  ])('fails on %s', (_name, joined, message) => {
    const callSessionId = joined.callSessionId ? 'created' : ' ';
    expect(() => sessionFromJoin({ joined, callSessionId, roomId: 'r' })).toThrow(message);
  });

  it('trims, falls back to the created id, keeps the expiry and the display name', () => {
    const session = sessionFromJoin({
      joined: { ...ok, callSessionId: null, expiresAt: '2026-12-16T01:00:00Z' },
      callSessionId: 'created-1',
      roomId: 'room-1',
      displayName: ' 小明 ',
    });
    expect(session).toEqual({
      callId: 'created-1',
      roomId: 'room-1',
      roomName: 'created-1',
      livekitUrl: 'wss://media.example',
      token: { token: 'tok', expiresAt: '2026-12-16T01:00:00Z' },
      participant: { identity: 'created-1', displayName: '小明' },
      capabilities: {
        canPublishAudio: true,
        canPublishVideo: true,
        canShareScreen: true,
        canEndCall: true,
      },
    });
    const bare = sessionFromJoin({ joined: ok, callSessionId: 'x', roomId: 'r' });
    expect(bare.callId).toBe('call-1');
    expect(bare.token).toEqual({ token: 'tok' });
    expect(bare.participant).toEqual({ identity: 'call-1' });
  });

  it('needs a created id', () => {
    expect(() => createdCallId({ callSessionId: ' ' })).toThrow(
      'CreateCall 回傳缺少 callSessionId',
    );
    expect(createdCallId({ callSessionId: ' c ' })).toBe('c');
  });
});

describe('session of a device switch', () => {
  it.each([
    [{ livekitUrl: 'wss://m', token: 't' }, 'SwitchCallDevice 回傳缺少 callSessionId'],
    [{ callSessionId: 'c', livekitUrl: 'wss://m', token: '' }, 'SwitchCallDevice 回傳缺少 token'],
    [{ callSessionId: 'c', token: 't' }, 'SwitchCallDevice 回傳缺少 livekitUrl'],
  ])('fails on %j', (answer, message) => {
    expect(() => sessionFromDeviceSwitch(answer)).toThrow(message);
  });

  it('leaves the room to the caller, writes the expiry as text, names the service number', () => {
    const session = sessionFromDeviceSwitch({
      callSessionId: 'c',
      livekitUrl: 'https://m',
      token: 't',
      expireTime: 1765850000000,
      serviceNumberName: '商務號',
    });
    expect(session.roomId).toBe('');
    expect(session.token).toEqual({ token: 't', expiresAt: '1765850000000' });
    expect(session.participant).toEqual({ identity: 'c', displayName: '商務號' });
  });
});

describe('media server addresses', () => {
  it.each([
    ['wss://media.example/rtc', PROD_BUILD, true],
    ['https://media.example', PROD_BUILD, true],
    ['sim://call-1', DEV_BUILD, true],
    ['sim://call-1', PROD_BUILD, false],
    ['ws://127.0.0.1:7880', DEV_BUILD, false],
    ['http://media.example', PROD_BUILD, false],
    ['javascript:alert(1)', DEV_BUILD, false],
  ])('%s in %j: %s', (url, build, allowed) => {
    const check = () => checkMediaServerUrl(url, 'JoinCall', build);
    if (allowed) expect(check).not.toThrow();
    else expect(check).toThrow(/JoinCall 回傳的 livekitUrl/);
  });

  it('logs addresses without user info or query', () => {
    expect(loggableUrl('wss://user:pw@media.example/rtc?access_token=secret#x')).toBe(
      'wss://media.example/rtc',
    );
    expect(loggableUrl('not a url?token=secret')).not.toContain('secret');
  });
});

describe('gateway without the call schema', () => {
  it('has sixteen texts, each replaced by the one server-support text', () => {
    expect(CALL_SCHEMA_MISSING_TEXTS).toHaveLength(16);
    const expected = callSchemaMissingText('qa');
    expect(expected).toBe(
      '目前連線的 BFF 尚未部署通話接口，請確認 VITE_LUMO_QA_BFF_ORIGIN / VITE_LUMO_QA_API_ORIGIN 指向已更新的 BFF。',
    );
    for (const text of CALL_SCHEMA_MISSING_TEXTS) {
      const explained = explainCallSchemaError(new Error(`${text} on type "Mutation".`));
      expect((explained as Error).message).toBe(callSchemaMissingText());
    }
  });

  it('passes other errors as they were', () => {
    const other = new Error('Unknown type "SomethingElse".');
    expect(explainCallSchemaError(other)).toBe(other);
    const field = new Error('Cannot query field "createCallX" on type "Mutation".');
    expect(explainCallSchemaError(field)).toBe(field);
  });
});
