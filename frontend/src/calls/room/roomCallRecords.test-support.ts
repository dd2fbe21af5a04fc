// A room's call record and the members it lists, as the platform gives them, for the tests of
// what a chat window reads from them.
import type { RoomCall, RoomCallMember } from '../callTypes';

export const roomCall = (fields: Partial<RoomCall>): RoomCall => ({
  callSessionId: 'c1',
  invitationId: null,
  roomId: 'r1',
  activeTime: 1000,
  enableRecording: null,
  status: 'Running',
  version: 1,
  endedTime: null,
  endReason: null,
  providerCode: null,
  inviteLink: null,
  callerId: null,
  calleeId: null,
  members: [],
  ...fields,
});

export const roomMember = (memberId: string, status: string | null): RoomCallMember => ({
  callSessionId: 'c1',
  roomId: 'r1',
  memberId,
  role: null,
  status,
  joinTime: null,
  leftTime: null,
  updateTime: null,
  osType: null,
});
