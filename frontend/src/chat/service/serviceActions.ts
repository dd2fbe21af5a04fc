// The chat store's service actions: claiming, taking over, ending, handing over and switching the
// appointed channel. Each asks the server first; the room changes only after it agreed.
import { createLogger } from '@/lib/logger';
import { chatRepository } from '../chatRepository';
import { applyServiceChange } from '../roomList/roomUpdates';
import { knownRoom } from '../stores/roomListStore';
import { type ChatRoom, isServiceRoom } from '../chatTypes';
import {
  IDLE_HANDOVER,
  handoverReasonText,
  serviceCheckPatch,
  type StopRequest,
} from './serviceRules';
import { currentMe } from './serviceScope';

const log = createLogger('ChatService');

const roomOf = (roomId: string) => knownRoom(roomId);

const errorText = (error: unknown) => (error instanceof Error ? error.message : String(error));

/** Asks the server for the room's service state and merges what it answered. */
export async function applyServiceCheck(roomId: string): Promise<ChatRoom | null> {
  const check = await chatRepository().checkServiceRoom(roomId);
  const room = roomOf(roomId);
  if (!check || !room) return room ?? null;
  return applyServiceChange(roomId, serviceCheckPatch(room, check));
}

async function becomeAgent(roomId: string, employeeId: string, name: string): Promise<void> {
  const startedAt = Date.now();
  await chatRepository().updateRoomState(roomId, {
    status: 'my_serving',
    sessionStatus: 'AgentActive',
    agentId: employeeId,
    agentName: name,
    serviceStartedAt: startedAt,
  });
  applyServiceChange(roomId, {
    status: 'my_serving',
    sessionStatus: 'AgentActive',
    agentId: employeeId,
    agentName: name,
    serviceStartedAt: startedAt,
    handover: IDLE_HANDOVER,
  });
}

/** "AgentStart": the room becomes mine. */
export async function claimRoom(roomId: string, employeeId: string, name: string): Promise<void> {
  await chatRepository().startService(roomId);
  await becomeAgent(roomId, employeeId, name);
  log.info('room claimed', { roomId });
}

/** Takes the room from the robot ("TransferRobotMake") or from a colleague ("TransferMake"). */
export async function takeoverRoom(
  roomId: string,
  employeeId: string,
  name: string,
): Promise<void> {
  const chat = chatRepository();
  if (roomOf(roomId)?.sessionStatus === 'RobotActive') await chat.takeoverRobotService(roomId);
  else await chat.takeoverService(roomId);
  await becomeAgent(roomId, employeeId, name);
  log.info('room taken over', { roomId });
}

/** Ends the service: "AgentStop" with a stop request, only the local room without a contact. */
export async function endService(request: StopRequest | { roomId: string }): Promise<void> {
  const { roomId } = request;
  const ended = {
    status: 'completed',
    sessionStatus: 'AgentStop',
    agentId: null,
    agentName: null,
    serviceStartedAt: null,
  } as const;
  if ('contactId' in request && request.contactId)
    await chatRepository().stopService({ ...request });
  else await chatRepository().updateRoomState(roomId, ended);
  applyServiceChange(roomId, {
    status: 'completed',
    sessionStatus: 'AgentStop',
    agentId: undefined,
    agentName: undefined,
    serviceStartedAt: null,
    handover: IDLE_HANDOVER,
  });
  log.info('service ended', { roomId });
}

/** "SwitchAppointChannel", then a fresh service check merged into the room. */
export async function switchAppointChannel(roomId: string, channel: string): Promise<void> {
  await chatRepository().switchAppointChannel(roomId, channel);
  await applyServiceCheck(roomId);
}

/** "TransferStart": my handover waits for a colleague. */
export async function startHandover(roomId: string, reason: string, note: string): Promise<void> {
  const me = currentMe();
  await chatRepository().startHandover({ roomId, reason });
  await chatRepository().updateRoomState(roomId, {
    sponsorId: me.memberId,
    isTransfer: true,
    transferReason: reason,
  });
  applyServiceChange(roomId, {
    sponsorId: me.memberId ?? undefined,
    isTransfer: true,
    transferReason: reason,
    handover: {
      status: 'waiting',
      reason: handoverReasonText(reason),
      note,
      initiatedBy: me.name,
      startedAt: Date.now(),
    },
  });
}

const TRANSFER_CLEARED = { sponsorId: null, isTransfer: false, transferReason: null } as const;
const transferClearedPatch = {
  sponsorId: undefined,
  isTransfer: false,
  transferReason: undefined,
} as const;

/** "TransferCancel": no handover stays on the room. */
export async function cancelHandover(roomId: string): Promise<void> {
  await chatRepository().cancelHandover(roomId);
  await chatRepository().updateRoomState(roomId, TRANSFER_CLEARED);
  applyServiceChange(roomId, { ...transferClearedPatch, handover: IDLE_HANDOVER });
}

/** "TransferComplete": I continue the service. */
export async function acceptHandover(roomId: string): Promise<void> {
  const me = currentMe();
  await chatRepository().completeHandover(roomId);
  const startedAt = Date.now();
  await chatRepository().updateRoomState(roomId, {
    ...TRANSFER_CLEARED,
    status: 'my_serving',
    sessionStatus: 'AgentActive',
    agentId: me.memberId,
    agentName: me.name,
    serviceStartedAt: startedAt,
  });
  applyServiceChange(roomId, {
    ...transferClearedPatch,
    status: 'my_serving',
    sessionStatus: 'AgentActive',
    agentId: me.memberId ?? undefined,
    agentName: me.name,
    serviceStartedAt: startedAt,
    handover: { status: 'accepted', acceptedBy: me.name, acceptedAt: startedAt },
  });
}

/** What a check-and-claim ended in; a refused claim names the server's reason. */
export type ClaimOutcome =
  { kind: 'claimed' } | { kind: 'not-needed' } | { kind: 'refused'; message: string };

const claimFlights = new Map<string, Promise<ClaimOutcome>>();

/**
 * The service check of an opened room, claiming it while it is being distributed. At most one runs
 * per room; a refused claim re-runs the check so the winner shows, and is not retried.
 */
export function checkAndClaim(roomId: string): Promise<ClaimOutcome> {
  const running = claimFlights.get(roomId);
  if (running) return running;
  const run = (async (): Promise<ClaimOutcome> => {
    const room = roomOf(roomId);
    if (!room || !isServiceRoom(room)) return { kind: 'not-needed' };
    const checked = await applyServiceCheck(roomId);
    const me = currentMe();
    if (checked?.sessionStatus !== 'DistributeActive' || !me.memberId)
      return { kind: 'not-needed' };
    try {
      await claimRoom(roomId, me.memberId, me.name);
      return { kind: 'claimed' };
    } catch (error) {
      log.warn('claim refused', { roomId, error: errorText(error) });
      await applyServiceCheck(roomId).catch((again: unknown) =>
        log.warn('service check after a refused claim failed', { roomId, error: errorText(again) }),
      );
      return { kind: 'refused', message: errorText(error) };
    }
  })().finally(() => claimFlights.delete(roomId));
  claimFlights.set(roomId, run);
  return run;
}
