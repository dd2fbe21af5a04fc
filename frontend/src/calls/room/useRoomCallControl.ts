// A chat window's call control: starts its room's call, offers a running one in the banner,
// joins it (also when answered from the incoming-call toast) and hangs up, driving one engine.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { getDeviceData } from '@/api/deviceData';
import { chatRepository } from '@/chat/chatRepository';
import { useChatStore } from '@/chat/chatStore';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '@/tenant/tenantStore';
import { callsEnabled } from '../callConfig';
import type { CallSession, RoomCall } from '../callTypes';
import { CallEngine } from '../engine/callEngine';
import { useCallEngineState } from '../engine/useCallEngineState';
import { displayIdentity, isSamePerson } from '../notices/callIdentity';
import { isRoomCallMemberPresent, isRoomCallRunning } from '../roomCall';
import { callNamespace } from '../service/callNamespace';
import { useCallStore } from '../store/callStore';
import {
  INCOMING_CALL_ANSWER_EVENT,
  isIncomingCallAnswer,
  takePendingIncomingCallAnswer,
} from '../toast/incomingCallAnswer';
import {
  callErrorText,
  hangUpEndsCall,
  hasDeviceConflict,
  isCallRoom,
  isCustomerRoom,
  isHeaderCallRoom,
} from './roomCallRules';

const log = createLogger('[ChatWindow]');

const nonBlank = (value: string | null | undefined): value is string =>
  typeof value === 'string' && value.trim() !== '';

/** The running call the room's record offers. */
export interface OfferedCall {
  callId: string;
  invitationId: string | null;
  initiatorName: string;
  joinedCount: number;
}

function initiatorNameOf(call: RoomCall): string {
  const record = call as unknown as Record<string, unknown>;
  for (const key of [
    'creatorName',
    'initiatorName',
    'operatorName',
    'principalName',
    'creatorDisplayName',
    'initiatorDisplayName',
  ]) {
    const value = record[key];
    if (typeof value === 'string' && value.trim()) return value.trim();
  }
  return '';
}

function joinedCountOf(call: RoomCall): number {
  return (call.members ?? []).filter((member) => {
    const status = (member.status ?? '').trim().toLowerCase();
    return status === 'joined' || status === 'active';
  }).length;
}

function myIdentities(session: CallSession | null): { ids: Set<string>; memberId: string | null } {
  const context = useTenantStore.getState().context;
  const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo ?? null;
  const ids = [employee?.id, employee?.accountId, context?.accountId, session?.participant.identity]
    .filter(nonBlank)
    .map((id) => id.trim());
  return { ids: new Set(ids), memberId: nonBlank(employee?.id) ? employee.id.trim() : null };
}

function myDisplayName(): string {
  const context = useTenantStore.getState().context;
  const name = context?.currentEmployee?.name ?? context?.currentTenantInfo?.employeeInfo?.name;
  return nonBlank(name) ? name.trim() : '我';
}

async function readDeviceType(): Promise<string | null> {
  try {
    return (await getDeviceData()).osType.toLowerCase();
  } catch (error) {
    log.warn('error resolving current device', { error: String(error) });
    return null;
  }
}

export function useRoomCallControl(roomId: string) {
  const room = useChatStore((state) => state.roomSnapshotsById[roomId]);
  const roomType = room?.roomType;
  const enabled = useTenantStore((state) =>
    callsEnabled(state.context?.currentTenantInfo?.callConfig),
  );
  const activeCall = useCallStore((state) => state.activeCall);
  const businessStatus = useCallStore((state) => state.businessStatus);
  const [engine] = useState(() => new CallEngine());
  const connection = useCallEngineState(engine, (state) => state.connectionState);
  const participants = useCallEngineState(engine, (state) => state.participants);
  const [microphone, setMicrophone] = useState(true);
  const [camera, setCamera] = useState(false);
  const [minimized, setMinimized] = useState(false);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  const [createdByMe, setCreatedByMe] = useState<ReadonlySet<string>>(new Set());
  // a call I left here, offered again until it ends
  const [leftCall, setLeftCall] = useState<OfferedCall | null>(null);
  const [joinDialogCallId, setJoinDialogCallId] = useState<string | null>(null);
  const [deviceType, setDeviceType] = useState<string | null>(null);
  const starting = useRef(false);
  const joining = useRef(new Set<string>());
  const answered = useRef(new Set<string>());
  const refreshGeneration = useRef(0);

  const holdsActive = activeCall !== null && activeCall.roomId === roomId;
  const busy = businessStatus === 'creating' || businessStatus === 'joining';

  useEffect(() => {
    void readDeviceType().then(setDeviceType);
  }, []);
  useEffect(
    () => () => {
      void engine.disconnect();
    },
    [engine],
  );

  const resetLocal = useCallback(() => {
    setMicrophone(true);
    setCamera(false);
    setMinimized(false);
  }, []);

  const endHere = useCallback(async () => {
    await engine.disconnect();
    if (useCallStore.getState().activeCall?.roomId === roomId)
      useCallStore.getState().endLocalCall();
    resetLocal();
  }, [engine, roomId, resetLocal]);

  // the engine dropping the call ends it here
  useEffect(() => {
    if (holdsActive && (connection === 'closed' || connection === 'error')) void endHere();
  }, [holdsActive, connection, endHere]);

  const connectSession = useCallback(
    async (session: CallSession, narrow: boolean): Promise<void> => {
      const identity = myIdentities(null).memberId ?? session.participant.identity;
      await engine.connect(session.livekitUrl, session.token.token, {
        microphoneEnabled: microphone,
        cameraEnabled: camera,
        localParticipant: { identity, displayName: session.participant.displayName },
      });
      const capabilities = narrow
        ? { ...session.capabilities, canPublishVideo: false, canShareScreen: false }
        : session.capabilities;
      useCallStore.getState().setActiveCall({
        ...session,
        participant: { ...session.participant, identity },
        capabilities,
      });
      setMinimized(false);
    },
    [engine, microphone, camera],
  );

  const roomCall = room?.call;
  const leftCallRef = useRef(leftCall);
  leftCallRef.current = leftCall;
  useEffect(() => {
    // a new record of the room saying the left call is over (or no call) ends its offer
    const left = leftCallRef.current;
    if (!left) return;
    if (
      roomCall === null ||
      (roomCall?.callSessionId === left.callId && !isRoomCallRunning(roomCall))
    )
      setLeftCall(null);
  }, [roomCall]);
  // the caller's name, once a record of the call gave it, outlives records without it
  const initiatorNames = useRef(new Map<string, string>());
  const fromRecord = offeredCall(roomCall, roomType, {
    enabled,
    dismissed,
    createdByMe,
    activeHere: holdsActive,
    myIds: myIdentities(activeCall).ids,
  });
  if (fromRecord?.initiatorName)
    initiatorNames.current.set(fromRecord.callId, fromRecord.initiatorName);
  const offered: OfferedCall | null = fromRecord
    ? { ...fromRecord, initiatorName: initiatorNames.current.get(fromRecord.callId) ?? '' }
    : leftCall && !holdsActive && !dismissed.has(leftCall.callId)
      ? leftCall
      : null;

  const offeredId = offered?.callId ?? null;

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
        const [refreshed, session] = await Promise.all([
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
            displayName: myDisplayName(),
          }),
        ]);
        const current = generation === refreshGeneration.current;
        const roomCall = useChatStore.getState().roomSnapshotsById[roomId]?.call;
        const refreshedCall = current ? refreshed?.call : null;
        const invitationId = [roomCall, refreshedCall]
          .filter((call) => call?.callSessionId === callId)
          .map((call) => call?.invitationId)
          .find(nonBlank);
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
    [roomId, roomType, engine, connectSession],
  );

  const joinWithToast = useCallback(
    (callId: string) =>
      join(callId).then(
        () => {
          setJoinDialogCallId(null);
          setLeftCall(null);
        },
        (error: unknown) => {
          answered.current.delete(callId);
          toast.error(callErrorText(error, '加入通話失敗'));
        },
      ),
    [join],
  );

  const start = useCallback(async () => {
    if (holdsActive) {
      setMinimized(false);
      return;
    }
    if (starting.current || busy) return;
    if (offeredId !== null) {
      setJoinDialogCallId(offeredId);
      return;
    }
    const tenantId = useTenantStore.getState().context?.currentTenantId;
    if (!tenantId) {
      toast.error('無法建立通話：缺少租戶資訊');
      return;
    }
    starting.current = true;
    let createdId: string | null = null;
    try {
      const session = await useCallStore
        .getState()
        .startOrJoinCall(callNamespace().startOrJoinCall, {
          roomId,
          tenantId,
          conversationId: roomId,
          displayName: myDisplayName(),
        });
      createdId = session.callId;
      const id = createdId;
      setCreatedByMe((known) => new Set(known).add(id));
      await connectSession(session, false);
    } catch (error) {
      await engine.disconnect();
      resetLocal();
      if (createdId !== null) {
        const id = createdId;
        setCreatedByMe((known) => without(known, id));
      }
      useCallStore.getState().endLocalCall();
      toast.error(callErrorText(error, '建立通話失敗'));
    } finally {
      starting.current = false;
    }
  }, [holdsActive, busy, offeredId, roomId, engine, connectSession, resetLocal]);

  const hangUp = useCallback(async () => {
    const session = useCallStore.getState().activeCall;
    if (!session || session.roomId !== roomId) {
      await endHere();
      return;
    }
    const callId = session.callId;
    const endsForAll = hangUpEndsCall({
      customerRoom: isCustomerRoom(roomType),
      localIdentity: session.participant.identity,
      participants: engine.state.participants,
    });
    setCreatedByMe((known) => without(known, callId));
    if (!endsForAll) {
      setDismissed((known) => without(known, callId));
      const other = engine.state.participants.find(
        (participant) =>
          participant.state === 'joined' &&
          !isSamePerson(participant.identity, session.participant.identity),
      );
      const known = useChatStore.getState().roomSnapshotsById[roomId]?.call;
      const recordName =
        known?.callSessionId === callId
          ? known.initiatorName?.trim() || initiatorNameOf(known)
          : '';
      setLeftCall({
        callId,
        invitationId: null,
        initiatorName:
          recordName ||
          other?.displayName?.trim() ||
          (other ? displayIdentity(other.identity) : '') ||
          myDisplayName(),
        joinedCount: 0,
      });
      await endHere();
      return;
    }
    setDismissed((known) => new Set(known).add(callId));
    await endHere();
    await callNamespace()
      .endCall({ callSessionId: callId })
      .catch((error: unknown) =>
        log.error('error end customer room call', { error: String(error) }),
      );
  }, [roomId, roomType, engine, endHere]);

  // an answer from the incoming-call toast joins here, once per call
  const answer = useCallback(
    async (callId: string) => {
      if (answered.current.has(callId)) return;
      answered.current.add(callId);
      let refreshed;
      try {
        refreshed = await chatRepository().getRoomById(roomId, { refresh: true });
      } catch (error) {
        log.warn('error checking call devices before global answer', { error: String(error) });
        setJoinDialogCallId(callId);
        toast.error('無法確認其他設備的通話狀態，請選擇是否繼續加入');
        return;
      }
      const call = refreshed?.call;
      if (refreshed?.id !== roomId || call?.callSessionId !== callId || !isRoomCallRunning(call)) {
        answered.current.delete(callId);
        toast.error('此通話已結束或狀態已更新');
        return;
      }
      const device = await readDeviceType();
      setDeviceType(device);
      const memberId = myIdentities(null).memberId;
      if (
        !memberId ||
        !device ||
        hasDeviceConflict({
          myMemberId: memberId,
          myDeviceType: device,
          memberRecords: [],
          roomCallMembers: call.members ?? [],
        })
      ) {
        if (!memberId || !device) toast.error('無法確認目前設備資訊，請選擇是否繼續加入');
        setJoinDialogCallId(callId);
        return;
      }
      await joinWithToast(callId);
    },
    [roomId, joinWithToast],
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

  // the call's start: the room record's start time of this call when it is sound, else now
  const [startedAtMs, setStartedAtMs] = useState<number | undefined>(undefined);
  const sessionCallId = holdsActive ? activeCall.callId : null;
  const recordStart = room?.call?.callSessionId === sessionCallId ? room?.call?.activeTime : null;
  useEffect(() => {
    if (sessionCallId === null || connection !== 'connected') {
      if (sessionCallId === null) setStartedAtMs(undefined);
      return;
    }
    const now = Date.now();
    const known =
      typeof recordStart === 'number' &&
      Number.isFinite(recordStart) &&
      recordStart > 0 &&
      recordStart <= now
        ? recordStart
        : null;
    setStartedAtMs((started) =>
      started === undefined ? (known ?? now) : known !== null && known < started ? known : started,
    );
  }, [sessionCallId, connection, recordStart]);

  const joinedCount = participants.filter((participant) => participant.state === 'joined').length;
  const status = holdsActive ? businessStatus : 'idle';
  const header =
    isHeaderCallRoom(roomType) && enabled
      ? {
          status,
          participantCount: joinedCount,
          disabled:
            status === 'creating' ||
            status === 'joining' ||
            (!holdsActive && (activeCall !== null || busy)),
          onClick: () => void start(),
        }
      : null;

  const conflict =
    offered !== null &&
    hasDeviceConflict({
      myMemberId: myIdentities(activeCall).memberId,
      myDeviceType: deviceType,
      memberRecords: [],
      roomCallMembers: room?.call?.members ?? [],
    });

  return {
    engine,
    header,
    offered,
    conflict,
    customerRoom: isCustomerRoom(roomType),
    busy,
    session: holdsActive ? activeCall : null,
    connection,
    microphone,
    camera,
    minimized,
    startedAtMs,
    joinDialogCallId,
    setMinimized,
    setMicrophone,
    setCamera,
    join: (callId: string) => {
      if (conflict) setJoinDialogCallId(callId);
      else void joinWithToast(callId);
    },
    joinFromDialog: (callId: string) => joinWithToast(callId),
    closeJoinDialog: () => {
      if (joinDialogCallId) answered.current.delete(joinDialogCallId);
      setJoinDialogCallId(null);
    },
    reject: (callId: string) =>
      void callNamespace()
        .rejectCall({ callSessionId: callId })
        .then(
          () => {
            setLeftCall(null);
            setDismissed((known) => new Set(known).add(callId));
          },
          (error: unknown) => toast.error(callErrorText(error, '拒絕通話失敗')),
        ),
    dismiss: (callId: string) => setDismissed((known) => new Set(known).add(callId)),
    hangUp: () => void hangUp(),
  };
}

export type RoomCallControl = ReturnType<typeof useRoomCallControl>;

function without(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (!set.has(id)) return set;
  const next = new Set(set);
  next.delete(id);
  return next;
}

/** The running call of the room's record that the banner offers, if any. */
function offeredCall(
  call: RoomCall | null | undefined,
  roomType: string | null | undefined,
  state: {
    enabled: boolean;
    dismissed: ReadonlySet<string>;
    createdByMe: ReadonlySet<string>;
    activeHere: boolean;
    myIds: ReadonlySet<string>;
  },
): OfferedCall | null {
  if (!state.enabled || !isCallRoom(roomType) || state.activeHere) return null;
  if (!isRoomCallRunning(call)) return null;
  if (state.dismissed.has(call.callSessionId) || state.createdByMe.has(call.callSessionId))
    return null;
  if (isCustomerRoom(roomType) && !addressedTo(call, state.myIds)) return null;
  return {
    callId: call.callSessionId,
    invitationId: call.invitationId?.trim() || null,
    initiatorName: call.initiatorName?.trim() || initiatorNameOf(call),
    joinedCount: joinedCountOf(call),
  };
}

/** A customer's call rings its callee, else the agents present in it; without members, nobody. */
function addressedTo(call: RoomCall, myIds: ReadonlySet<string>): boolean {
  const callee = call.calleeId?.trim();
  if (callee) return myIds.has(callee);
  return (call.members ?? []).some(
    (member) => isRoomCallMemberPresent(member) && myIds.has(member.memberId.trim()),
  );
}
