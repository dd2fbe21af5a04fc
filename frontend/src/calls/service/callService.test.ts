// The call operations against the in-process dev platform: what each sends, the session a start
// yields, refusals as errors that never end the session, and a gateway without the call schema.
import { beforeEach, describe, expect, it } from 'vitest';
import { initializeDataClient } from '@/api/dataClient';
import { useAuthStore } from '@/auth/authStore';
import { restartPage, signedInSession, withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf } from '@/test/devPlatformShell';
import { callNamespace, registerCallNamespace } from './callNamespace';
import { callSchemaMissingText } from './callSchemaSupport';

const devPlatform = withDevPlatform();
const TEAM_ROOM = 'room-demo-members';

beforeEach(async () => {
  restartPage();
  registerCallNamespace();
  await signedInSession(devPlatform());
  await initializeDataClient({ dataMode: 'real' });
  await control(devPlatform(), 'calls/reset', 'POST');
  await control(devPlatform(), 'calls/schema', 'POST', { enabled: true });
}, 30000);

describe('call operations', () => {
  it('starts: CreateCall with the room id only, then JoinCall; the session names the simulated room', async () => {
    const call = callNamespace();
    const session = await call.startOrJoinCall({
      roomId: TEAM_ROOM,
      displayName: '擁有者',
      tenantId: 'tenant-demo',
    });
    const [create] = await requestsOf(devPlatform(), 'CreateCall');
    expect(create.variables).toEqual({ request: { roomId: TEAM_ROOM } });
    const [join] = await requestsOf(devPlatform(), 'JoinCall');
    expect(join.variables).toEqual({ request: { callSessionId: session.callId } });
    expect(session.livekitUrl).toBe(`sim://${session.callId}`);
    expect(session.token.token).toMatch(
      new RegExp(`^tenant_tenant-demo_participant_${session.callId}_emp-demo-owner-pc\\|`),
    );
    expect(session).toMatchObject({
      roomId: TEAM_ROOM,
      roomName: session.callId,
      participant: { identity: session.callId, displayName: '擁有者' },
    });
    const again = await call.joinExistingCall({ callSessionId: session.callId, roomId: TEAM_ROOM });
    expect(again.callId).toBe(session.callId);

    await call.endCall({ callSessionId: session.callId });
    await call.endCall({ callSessionId: session.callId, reason: 'hangup' });
    const ends = await requestsOf(devPlatform(), 'EndCall');
    expect(ends.map((r) => r.variables)).toEqual([
      { request: { callSessionId: session.callId } },
      { request: { callSessionId: session.callId, reason: 'hangup' } },
    ]);
    await expect(
      call.joinExistingCall({ callSessionId: session.callId, roomId: TEAM_ROOM }),
    ).rejects.toThrow('通話已結束');
  });

  it('switches device: the room is left empty, the service number names the participant', async () => {
    const call = callNamespace();
    const { callId } = await call.startOrJoinCall({ roomId: TEAM_ROOM });
    const switched = await call.switchCallDevice({ callSessionId: callId });
    expect(switched).toMatchObject({
      callId,
      roomId: '',
      participant: { displayName: 'Lumo 示範商務號' },
    });
    expect(Number(switched.token.expiresAt)).toBeGreaterThan(Date.now());
  });

  it('fails with the msg or the operation name, and a refusal saying the session ended keeps it', async () => {
    const call = callNamespace();
    await expect(call.rejectCall({ callSessionId: 'missing' })).rejects.toThrow('通話不存在');
    await control(devPlatform(), 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'StartCallRecording',
      msg: '',
      code: 'X',
    });
    await expect(call.startCallRecording({ callSessionId: 'c' })).rejects.toThrow(
      'StartCallRecording 失敗',
    );
    await control(devPlatform(), 'failures', 'POST', {
      kind: 'refusal',
      operationName: 'JoinCall',
      msg: '登录状态已失效，请重新登录',
      code: 'UNAUTHORIZED',
      status: 401,
    });
    await expect(call.joinExistingCall({ callSessionId: 'c', roomId: TEAM_ROOM })).rejects.toThrow(
      '登录状态已失效，请重新登录',
    );
    expect(useAuthStore.getState().token).toBeTruthy();
  });

  it('a gateway without the call schema gives the one server-support text for every operation', async () => {
    await control(devPlatform(), 'calls/schema', 'POST', { enabled: false });
    const call = callNamespace();
    const runs = [
      () => call.startOrJoinCall({ roomId: TEAM_ROOM }),
      () => call.joinExistingCall({ callSessionId: 'c', roomId: TEAM_ROOM }),
      () => call.switchCallDevice({ callSessionId: 'c' }),
      () => call.endCall({ callSessionId: 'c' }),
      () => call.rejectCall({ callSessionId: 'c' }),
      () => call.startCallRecording({ callSessionId: 'c' }),
      () => call.stopCallRecording({ callSessionId: 'c' }),
      () => call.sendCallInvitation({ roomId: TEAM_ROOM }),
    ];
    for (const run of runs) await expect(run()).rejects.toThrow(callSchemaMissingText());
    expect(useAuthStore.getState().token).toBeTruthy();
  });
});
