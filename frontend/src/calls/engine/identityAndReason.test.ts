import { describe, expect, it } from 'vitest';
import { disconnectReasonCode } from '../notices/disconnectReason';
import { identitiesMatch, memberIdPart, trackKey } from './identity';
import { loggableUrl } from '../service/mediaServerUrl';
import { isAllowedMediaUrl } from './mediaUrl';

describe('member id of an identity', () => {
  it.each([
    ['tenant_7_participant_c1_5', '5'],
    ['  tenant_7_participant_c1_u_42  ', 'u_42'],
    ['tenant_7_participant_c1_', null],
    ['tenant_7_participant_c1', null],
    ['tenant_7_c1_5', null],
    ['user_participant_c1_5', null],
    ['', null],
  ])('%j → %j', (identity, member) => {
    expect(memberIdPart(identity)).toBe(member);
  });

  it.each([
    ['tenant_7_participant_c1_5', 'tenant_7_participant_c2_5', true],
    ['tenant_7_participant_c1_5', 'tenant_7_participant_c1_15', false],
    ['5', 'tenant_7_participant_c1_15', false],
    ['local-user', 'local-user', true],
    ['local-user', '', false],
  ])('%j and %j match: %s', (a, b, same) => {
    expect(identitiesMatch(a, b)).toBe(same);
  });

  it('keys tracks by member', () => {
    expect(trackKey('tenant_7_participant_c1_5', 'TR1')).toBe('5:TR1');
    expect(trackKey('guest', 'TR1')).toBe('guest:TR1');
  });

  it('keys tracks by member however many people and tracks a call has seen', () => {
    for (let i = 0; i < 2100; i += 1) {
      expect(trackKey(`tenant_7_participant_c${i % 2}_${i}`, `TR${i % 3}`)).toBe(`${i}:TR${i % 3}`);
      expect(trackKey('guest', `TR${i}`)).toBe(`guest:TR${i}`);
    }
    expect(trackKey('tenant_7_participant_c9_5', 'TR1')).toBe('5:TR1');
    expect(trackKey('guest', 'TR1')).toBe('guest:TR1');
  });
});

describe('disconnect reason codes', () => {
  it.each([
    ['client_initiated', undefined, 1],
    ['duplicate_identity', undefined, 2],
    ['server_shutdown', undefined, 3],
    ['participant_removed', undefined, 4],
    ['room_deleted', undefined, 5],
    [null, 'HTTP 502', 4],
    [null, 'error 500 from signal', 2],
    [null, 'request canceled', 1],
    [null, 'code 1502', null],
    [null, 'connect to 10.0.0.1:5003 refused', null],
    ['', '', null],
    ['something else', 'shutdown', null],
  ])('reason %j, error %j → %j', (reason, error, code) => {
    expect(disconnectReasonCode(reason, error)).toBe(code);
  });
});

describe('media server addresses', () => {
  it('logs addresses without query, fragment or user info', () => {
    expect(loggableUrl('wss://user:pw@media.example.com:7880/rtc?access_token=abc#x')).toBe(
      'wss://media.example.com:7880/rtc',
    );
    expect(loggableUrl('sim://call-1?token=abc')).toBe('sim://call-1');
  });

  it('refuses plain and empty-host addresses', () => {
    expect(isAllowedMediaUrl('wss://', true)).toBe(false);
    expect(isAllowedMediaUrl(' wss://media.example.com ', false)).toBe(true);
    expect(isAllowedMediaUrl('sim://c1', true)).toBe(true);
  });
});
