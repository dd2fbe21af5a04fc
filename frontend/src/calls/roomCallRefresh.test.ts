// A room read again from the platform carries the call the platform reports now: a running call
// with its members, and none once it ended (the call stored earlier does not linger).
import { describe, expect, it } from 'vitest';
import { withDevPlatform } from '@/auth/testSupport';
import { chatRepository } from '@/chat/chatRepository';
import { signedInSecretary } from '@/chat/testSupport';
import { control } from '@/test/devPlatformShell';
import { isRoomCallRunning } from './roomCall';

const devPlatform = withDevPlatform();
const TEAM_ROOM = 'room-demo-members';

describe('room call refresh', () => {
  it('running with its members, then gone after the end', async () => {
    await signedInSecretary(devPlatform());
    await control(devPlatform(), 'calls/reset', 'POST');
    const { call } = await control<{ call: { callSessionId: string } }>(
      devPlatform(),
      'calls/start',
      'POST',
      {
        roomId: TEAM_ROOM,
        accountId: 'acc-demo-owner',
        form: 'notice',
      },
    );
    const during = await chatRepository().getRoomById(TEAM_ROOM, { refresh: true });
    expect(isRoomCallRunning(during?.call)).toBe(true);
    expect(during?.call).toMatchObject({
      callSessionId: call.callSessionId,
      callerId: 'emp-demo-owner',
      members: [{ memberId: 'emp-demo-owner', status: 'Joined' }],
    });
    await control(devPlatform(), 'calls/end', 'POST', {
      callSessionId: call.callSessionId,
      event: 'End',
    });
    const after = await chatRepository().getRoomById(TEAM_ROOM, { refresh: true });
    expect(after?.call ?? null).toBeNull();
  }, 30000);
});
