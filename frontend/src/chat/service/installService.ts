// Puts the service flow into the chat: the check before each send, the takeover dialog's prompt,
// and the claim when the open room's snapshot says it is being distributed again.
import { HANDOVER_EVENTS } from '@/realtime/pushCatalogue';
import { toast } from 'sonner';
import { ALL_ENDS, registerSessionPart } from '@/session/accountSession';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { onSessionNotices } from '../delivery/sessionNotices';
import { applyServiceChanges } from '../roomList/roomUpdates';
import { useRoomListStore } from '../stores/roomListStore';
import { useWindowStore } from '../stores/windowStore';
import type { RoomStateChanges } from '../local/roomStatements';
import type { ChatRoom } from '../chatTypes';
import { registerSendOwnershipCheck } from '../sending/sendOwnership';
import { registerSendTag } from '../sending/sendTag';
import { registerTakeoverPrompt } from '../sending/takeoverPrompt';
import { identityTagFor, loadIdentitiesFor } from './identityStore';
import { checkAndClaim, type ClaimOutcome } from './serviceActions';
import { IDLE_HANDOVER } from './serviceRules';
import { ensureSendOwnership } from './sendOwnership';
import { promptTakeover, watchRoomChanges } from './takeoverStore';
import { resetTransferReminders, watchTransferNotices } from './transferStore';
import {
  resetAiSuggestions,
  watchAiSuggestionNotices,
  watchConsultOpening,
} from './aiSuggestionStore';
import { consultRedirect, resetConsults, watchConsultNotices } from './consultStore';
import { registerComposerRedirect } from '../sending/composerRedirect';

const log = createLogger('ChatService');

/** Shows a refused claim; the check that followed it already shows who serves. */
export function reportClaim(outcome: ClaimOutcome): void {
  if (outcome.kind === 'refused')
    toast.error(outcome.message || translate('chat:service.claimFailed'));
}

/** The check-and-claim of a window that became active (the chat window calls it). */
export function claimOnActivate(roomId: string): Promise<void> {
  return checkAndClaim(roomId).then(reportClaim, (error: unknown) =>
    log.warn('service check on activate failed', { roomId, error: String(error) }),
  );
}

function watchDistributedSnapshots(): () => void {
  // the snapshot changes while the room stays active: a room that was already being
  // distributed when it became active was claimed by its activation
  return useRoomListStore.subscribe((state, previous) => {
    const { activeRoomId: roomId, openRoomIds } = useWindowStore.getState();
    if (!roomId || !openRoomIds.includes(roomId)) return;
    const now = state.roomSnapshotsById[roomId];
    const before = previous.roomSnapshotsById[roomId];
    if (now === before || now?.sessionStatus !== 'DistributeActive') return;
    if (before?.sessionStatus === 'DistributeActive') return;
    void claimOnActivate(roomId);
  });
}

let uninstall: (() => void) | null = null;

export function installServiceFlow(): () => void {
  if (uninstall) return uninstall;
  registerSendOwnershipCheck(ensureSendOwnership);
  registerTakeoverPrompt(promptTakeover);
  registerSendTag(identityTagFor, loadIdentitiesFor);
  registerComposerRedirect(consultRedirect);
  const stops = [
    watchRoomChanges(),
    watchDistributedSnapshots(),
    watchTransferNotices(),
    watchAiSuggestionNotices(),
    watchConsultOpening(),
    watchConsultNotices(),
    // the lists kept in page memory belong to the session that loaded them
    registerSessionPart({
      name: 'service lists',
      ends: ALL_ENDS,
      drop: () => {
        resetTransferReminders();
        resetAiSuggestions();
        resetConsults();
      },
    }),
    // the notice's service state is the room's newest: shown as it is, not merged like a list
    // snapshot (which keeps an agent's session over a distributing one); the notices that came
    // together are one update of the list
    onSessionNotices((notices) => {
      const now = Date.now();
      applyServiceChanges(
        notices.map(({ roomId, event, changes }) => ({
          roomId,
          patch: { ...noticeStatePatch(changes), ...finishedHandoverPatch(event, changes, now) },
        })),
      );
    }),
  ];
  uninstall = () => {
    stops.forEach((stop) => stop());
    registerSendOwnershipCheck(null);
    registerTakeoverPrompt(null);
    registerSendTag(null);
    registerComposerRedirect(null);
    uninstall = null;
  };
  return uninstall;
}

/** The room fields a "Session" notice set, cleared ones as absent. */
export function noticeStatePatch(changes: RoomStateChanges): Partial<ChatRoom> {
  const patch: Record<string, unknown> = {};
  for (const [key, value] of Object.entries(changes)) patch[key] = value ?? undefined;
  return patch as Partial<ChatRoom>;
}

/**
 * A finished handover also ends the local one: accepted by the acceptor, or idle once cancelled,
 * so no finished handover still offers "取消".
 */
export function finishedHandoverPatch(
  event: string,
  changes: { agentName?: string | null },
  now: number,
): Partial<ChatRoom> | null {
  if (event === HANDOVER_EVENTS.cancel) return { handover: IDLE_HANDOVER };
  if (event === HANDOVER_EVENTS.complete)
    return {
      handover: { status: 'accepted', acceptedBy: changes.agentName ?? undefined, acceptedAt: now },
    };
  return null;
}
