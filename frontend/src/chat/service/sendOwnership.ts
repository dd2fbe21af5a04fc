// The check before every send to a service room: the service state is asked for when it may be
// stale, then the room is claimed, taken over silently, or the user is asked to take it over.
import { knownRoom } from '../stores/roomListStore';
import { isServiceRoom } from '../chatTypes';
import { TakeoverConfirmationRequiredError } from '../sending/sendErrors';
import { translate } from '@/i18n';
import { applyServiceCheck, checkAndClaim, claimRoom, takeoverRoom } from './serviceActions';
import { needsCheckBeforeSend, sendDecision, servesRoom } from './serviceRules';
import { currentMe } from './serviceScope';

export async function ensureSendOwnership(roomId: string, decidedAgain = false): Promise<void> {
  const me = currentMe();
  if (!me.memberId) return;
  let room = knownRoom(roomId);
  if (!room || !isServiceRoom(room)) return;
  if (needsCheckBeforeSend(room, me)) room = (await applyServiceCheck(roomId)) ?? room;
  const decision = sendDecision(room, me);
  switch (decision) {
    case 'claim':
      // a room the check left waiting without a session is claimed as such
      return decidedAgain ? claimRoom(roomId, me.memberId, me.name) : claimBeforeSend(roomId);
    case 'takeover':
      return takeoverRoom(roomId, me.memberId, me.name);
    case 'robot':
    case 'agent':
      throw new TakeoverConfirmationRequiredError(roomId, decision);
    case 'send':
      return;
  }
}

/**
 * The claim a send needs, as the one claim of the room: a send right after opening joins the
 * window's claim under way instead of asking a second time (which the server refuses, losing the
 * send). A refused claim that the check after it shows as mine lets the send go; otherwise the
 * server's reason is raised and the composer keeps the text. A check that finds the room no
 * longer waiting decides once more on what it found.
 */
async function claimBeforeSend(roomId: string): Promise<void> {
  const outcome = await checkAndClaim(roomId);
  if (outcome.kind === 'claimed') return;
  const room = knownRoom(roomId);
  if (room && servesRoom(room, currentMe())) return;
  if (outcome.kind === 'refused')
    throw new Error(outcome.message || translate('chat:service.claimFailed'));
  return ensureSendOwnership(roomId, true);
}
