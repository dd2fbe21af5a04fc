// Joining a room's running call from its chat window: the session asked of the platform while
// the room's record is fetched again, the engine connected with the window's microphone and
// camera, and moving a call of my account to this device.
import {
  useCallback,
  useRef,
  type Dispatch,
  type MutableRefObject,
  type SetStateAction,
} from 'react';
import { toast } from 'sonner';
import { chatRepository } from '@/chat/chatRepository';
import type { RoomMember } from '@/chat/chatTypes';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '@/tenant/tenantStore';
import type { CallSession, RoomCall } from '../callTypes';
import type { CallEngine } from '../engine/callEngine';
import { callNamespace } from '../service/callNamespace';
import { useCallStore } from '../store/callStore';
import { without } from './callIdSets';
import { myCallIdentity, nonBlank } from './myCallIdentity';
import type { RoomCallNoticeState } from './roomCallNoticeState';
import { callErrorText, isCustomerRoom } from './roomCallRules';

const log = createLogger('[ChatWindow]');

/** The room as fetched again for one of its calls. */
export interface RefreshedRoom {
  id: string;
  call: RoomCall | null;
  members?: readonly RoomMember[];
}

export interface RoomCallJoinInput {
  roomId: string;
  roomType: string | null | undefined;
  engine: CallEngine;
  microphone: boolean;
  camera: boolean;
  /** Ends the call this room holds on this device only. */
  endHere: () => Promise<void>;
  refreshed: MutableRefObject<RefreshedRoom | null>;
  notices: MutableRefObject<RoomCallNoticeState>;
  /** The calls answered from the incoming-call toast; a join that fails forgets its call. */
  answered: MutableRefObject<Set<string>>;
  setLeftByMe: Dispatch<SetStateAction<ReadonlySet<string>>>;
  setJoinDialogCallId: Dispatch<SetStateAction<string | null>>;
  setNotices: Dispatch<SetStateAction<RoomCallNoticeState>>;
}

export function useRoomCallJoin(input: RoomCallJoinInput) {
  const { roomId, roomType, engine, microphone, camera, endHere } = input;
  const { refreshed, notices, answered, setLeftByMe, setJoinDialogCallId, setNotices } = input;
  const joining = useRef(new Set<string>());
  const refreshGeneration = useRef(0);

  const connectSession = useCallback(
    async (session: CallSession, narrow: boolean): Promise<void> => {
      const identity = myCallIdentity(null).memberId ?? session.participant.identity;
      await engine.connect(session.livekitUrl, session.token.token, {
        microphoneEnabled: microphone,
        cameraEnabled: camera,
        localParticipant: { identity, displayName: session.participant.displayName },
      });
      const capabilities = narrow
        ? { ...session.capabilities, canPublishVideo: false, canShareScreen: false }
        : session.capabilities;
      setLeftByMe((known) => without(known, session.callId));
      useCallStore.getState().setActiveCall({
        ...session,
        roomId,
        participant: { ...session.participant, identity },
        capabilities,
      });
    },
    [engine, microphone, camera, roomId, setLeftByMe],
  );

  const join = useCallback(
    async (callId: string): Promise<void> => {
      const store = useCallStore.getState();
      if (store.activeCall) throw new Error('目前已有進行中的通話，請先離開目前通話');
      if (joining.current.has(callId)) return;
      const tenantId = useTenantStore.getState().context?.currentTenantId;
      if (!tenantId) throw new Error('無法加入通話：缺少租戶資訊');
      joining.current.add(callId);
      const generation = ++refreshGeneration.current;
      try {
        const [fresh, session] = await Promise.all([
          chatRepository()
            .getRoomById(roomId, { refresh: true })
            .catch((error: unknown) => {
              log.warn('error refresh room before joining call', { error: String(error) });
              return null;
            }),
          store.joinExistingCall(callNamespace().joinExistingCall, {
            callSessionId: callId,
            roomId,
            tenantId,
            displayName: myCallIdentity(null).displayName,
          }),
        ]);
        if (generation === refreshGeneration.current && fresh?.call?.callSessionId === callId)
          refreshed.current = { id: fresh.id, call: fresh.call, members: fresh.members };
        const known = useRoomListStore.getState().roomSnapshotsById[roomId]?.call;
        const offer = notices.current.pending;
        const invitationId = [
          offer?.callSessionId === callId ? offer.invitationId : undefined,
          known?.callSessionId === callId ? known.invitationId : undefined,
          refreshed.current?.call?.callSessionId === callId
            ? refreshed.current.call.invitationId
            : undefined,
        ].find(nonBlank);
        try {
          await connectSession(session, isCustomerRoom(roomType) && invitationId !== undefined);
        } catch (error) {
          await engine.disconnect();
          useCallStore.getState().endLocalCall();
          throw error;
        }
      } finally {
        joining.current.delete(callId);
      }
    },
    [roomId, roomType, engine, connectSession, refreshed, notices],
  );

  const joinWithToast = useCallback(
    (callId: string) =>
      join(callId).then(
        () => setJoinDialogCallId(null),
        (error: unknown) => {
          answered.current.delete(callId);
          toast.error(callErrorText(error, '加入通話失敗'));
        },
      ),
    [join, answered, setJoinDialogCallId],
  );

  /** Moves the call to this device: the other device of my account drops out of it. */
  const switchDevice = useCallback(
    async (callId: string): Promise<void> => {
      try {
        if (useCallStore.getState().activeCall?.roomId === roomId) await endHere();
        const session = await callNamespace().switchCallDevice({ callSessionId: callId });
        await connectSession(session, false);
        setJoinDialogCallId(null);
        setNotices((state) => ({ ...state, pending: null }));
      } catch (error) {
        await engine.disconnect();
        if (useCallStore.getState().activeCall?.roomId === roomId)
          useCallStore.getState().endLocalCall();
        toast.error(callErrorText(error, '切換通話設備失敗'));
      }
    },
    [roomId, engine, endHere, connectSession, setJoinDialogCallId, setNotices],
  );

  return { connectSession, joinWithToast, switchDevice };
}
