// An answer from the incoming-call toast joins the room's call here, once per call: the room is
// fetched again to see that the call still runs, and when this device cannot be told apart from
// another of my account in the call, the join dialog asks first.
import {
  useCallback,
  useEffect,
  type Dispatch,
  type MutableRefObject,
  type SetStateAction,
} from 'react';
import { toast } from 'sonner';
import { chatRepository } from '@/chat/chatRepository';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { createLogger } from '@/lib/logger';
import type { CallCreateNotice, RoomCall } from '../callTypes';
import { isRoomCallRunning } from '../roomCall';
import {
  INCOMING_CALL_ANSWER_EVENT,
  isIncomingCallAnswer,
  takePendingIncomingCallAnswer,
} from '../toast/incomingCallAnswer';
import { myCallIdentity, readDeviceType } from './myCallIdentity';
import { roomCallInitiatorName, type RoomCallNoticeState } from './roomCallNoticeState';
import type { RefreshedRoom } from './useRoomCallJoin';

const log = createLogger('[ChatWindow]');

export interface IncomingCallAnswerInput {
  roomId: string;
  /** The calls answered so far; a call is forgotten again when its answer comes to nothing. */
  answered: MutableRefObject<Set<string>>;
  refreshed: MutableRefObject<RefreshedRoom | null>;
  /** Whether my account is in the call from another kind of device. */
  conflictWith: (
    callId: string,
    device: string | null,
    call: RoomCall | null | undefined,
  ) => boolean;
  joinWithToast: (callId: string) => Promise<void>;
  setDeviceType: Dispatch<SetStateAction<string | null>>;
  setJoinDialogCallId: Dispatch<SetStateAction<string | null>>;
  setNotices: Dispatch<SetStateAction<RoomCallNoticeState>>;
}

export function useIncomingCallAnswer(input: IncomingCallAnswerInput): void {
  const { roomId, answered, refreshed, conflictWith, joinWithToast } = input;
  const { setDeviceType, setJoinDialogCallId, setNotices } = input;

  /** The room record's call as the call the banner and the join dialog offer. */
  const offer = useCallback(
    (callId: string, call: RoomCall) => {
      const initiatorName = roomCallInitiatorName(call);
      const notice: CallCreateNotice = { type: 'create', callSessionId: callId, roomId };
      if (initiatorName) notice.initiatorName = initiatorName;
      setNotices((state) => ({ ...state, pending: notice }));
    },
    [roomId, setNotices],
  );

  const answer = useCallback(
    async (callId: string) => {
      if (answered.current.has(callId)) return;
      answered.current.add(callId);
      let fresh;
      try {
        fresh = await chatRepository().getRoomById(roomId, { refresh: true });
      } catch (error) {
        log.warn('error checking call devices before global answer', { error: String(error) });
        const known = useRoomListStore.getState().roomSnapshotsById[roomId]?.call;
        if (known?.callSessionId === callId) offer(callId, known);
        setJoinDialogCallId(callId);
        toast.error('無法確認其他設備的通話狀態，請選擇是否繼續加入');
        return;
      }
      const call = fresh?.call;
      if (fresh?.id !== roomId || call?.callSessionId !== callId || !isRoomCallRunning(call)) {
        answered.current.delete(callId);
        toast.error('此通話已結束或狀態已更新');
        return;
      }
      refreshed.current = { id: fresh.id, call, members: fresh.members };
      const device = await readDeviceType('error resolving current device before global answer');
      setDeviceType(device);
      const memberId = myCallIdentity(null).memberId;
      if (!memberId || !device || conflictWith(callId, device, call)) {
        if (!memberId || !device) toast.error('無法確認目前設備資訊，請選擇是否繼續加入');
        offer(callId, call);
        setJoinDialogCallId(callId);
        return;
      }
      await joinWithToast(callId);
    },
    [
      roomId,
      joinWithToast,
      conflictWith,
      offer,
      answered,
      refreshed,
      setDeviceType,
      setJoinDialogCallId,
    ],
  );

  useEffect(() => {
    const stored = takePendingIncomingCallAnswer(roomId);
    if (stored) void answer(stored.callSessionId);
    const listener = (event: Event) => {
      const detail = (event as CustomEvent<unknown>).detail;
      if (!isIncomingCallAnswer(detail) || detail.roomId !== roomId) return;
      takePendingIncomingCallAnswer(roomId);
      void answer(detail.callSessionId);
    };
    window.addEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
    return () => window.removeEventListener(INCOMING_CALL_ANSWER_EVENT, listener);
  }, [roomId, answer]);
}
