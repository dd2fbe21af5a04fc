// The check before every send to a service room: the service state is asked for when it may be
// stale, then the room is claimed, taken over silently, or the user is asked to take it over.
import { knownRoom } from '../chatStore';
import { isServiceRoom } from '../chatTypes';
import { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
import { applyServiceCheck, claimRoom, takeoverRoom } from './serviceActions';
import { needsCheckBeforeSend, sendDecision } from './serviceRules';
import { currentMe } from './serviceScope';

export async function ensureSendOwnership(roomId: string): Promise<void> {
  const me = currentMe();
  if (!me.memberId) return;
  let room = knownRoom(roomId);
  if (!room || !isServiceRoom(room)) return;
  if (needsCheckBeforeSend(room, me)) room = (await applyServiceCheck(roomId)) ?? room;
  const decision = sendDecision(room, me);
  switch (decision) {
    case 'claim':
      return claimRoom(roomId, me.memberId, me.name);
    case 'takeover':
      return takeoverRoom(roomId, me.memberId, me.name);
    case 'robot':
    case 'agent':
      throw new TakeoverConfirmationRequiredError(
        roomId,
        sendDecision(room, me) as 'robot' | 'agent',
      );
    case 'send':
      return;
  }
}
