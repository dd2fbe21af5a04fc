// A chat window's call control: starts its room's call, follows the room's call notices, offers
// and rings a running call in the banner, joins it (also when answered from the incoming-call
// toast), moves it to this device, and hangs up, driving one engine.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { chatRepository } from '@/chat/chatRepository';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import type { RoomMember } from '@/chat/chatTypes';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '@/tenant/tenantStore';
import { callsEnabled } from '../callConfig';
import {
  type CallCreateNotice,
  type CallNotice,
  type CallSession,
  type RoomCall,
  CALL_DISCONNECT_REASON,
} from '../callTypes';
import { CallEngine } from '../engine/callEngine';
import { useCallEngineState } from '../engine/useCallEngineState';
import { displayIdentity, isSamePerson } from '../notices/callIdentity';
import { isRoomCallMemberPresent, isRoomCallRunning } from '../roomCall';
import { callNamespace } from '../service/callNamespace';
import { useCallStore } from '../store/callStore';
import { callTones } from '../toast/callTones';
import { holdRing, releaseRing } from '../toast/ringHolds';
import {
  INCOMING_CALL_ANSWER_EVENT,
  isIncomingCallAnswer,
  takePendingIncomingCallAnswer,
} from '../toast/incomingCallAnswer';
import { onCallEventClick } from './callEventClicks';
import { isOwnCallNotice, myCallIdentity, nonBlank, readDeviceType } from './myCallIdentity';
import {
  EMPTY_NOTICE_STATE,
  membersOf,
  roomCallInitiatorName,
  withCreate,
  withMember,
  withMembersOf,
  withoutCall,
  withRecording,
  withRoomCall,
  type RoomCallNoticeState,
} from './roomCallNoticeState';
import {
  callErrorText,
  hangUpEndsCall,
  hasDeviceConflict,
  isCallRoom,
  isCustomerRoom,
  isHeaderCallRoom,
  switchedAwayText,
} from './roomCallRules';
import type { MemberProfile } from './roomCallParticipants';
import { useRoomCallNotices } from './useRoomCallNotices';

const log = createLogger('[ChatWindow]');

/** The running call the banner offers. */
export interface OfferedCall {
  callId: string;
  invitationId: string | null;
  initiatorName: string;
  joinedCount: number;
}

/** What the banner shows: the call this room holds (`active`), else the offered call. */
export interface RoomCallBannerRecord {
  callId: string;
  initiatorName: string;
  joinedCount: number;
  active: boolean;
}

const REASONS_ANSWERED_ELSEWHERE = new Set<number>([
  CALL_DISCONNECT_REASON.duplicateIdentity,
  CALL_DISCONNECT_REASON.participantRemoved,
]);

function joinedCountOf(call: RoomCall): number {
  return (call.members ?? []).filter((member) => {
    const status = (member.status ?? '').trim().toLowerCase();
    return status === 'joined' || status === 'active';
  }).length;
}

/**
 * A room call rings its callee, else the members present in it; a call without members is
 * addressed only when `emptyCounts`.
 */
function addressedTo(call: RoomCall, myIds: ReadonlySet<string>, emptyCounts: boolean): boolean {
  const callee = call.calleeId?.trim();
  if (callee) return myIds.has(callee);
  const members = call.members ?? [];
  if (members.length === 0) return emptyCounts;
  return members.some(
    (member) => isRoomCallMemberPresent(member) && myIds.has(member.memberId.trim()),
  );
}

const added = (set: ReadonlySet<string>, id: string): ReadonlySet<string> =>
  set.has(id) ? set : new Set(set).add(id);

function without(set: ReadonlySet<string>, id: string): ReadonlySet<string> {
  if (!set.has(id)) return set;
  const next = new Set(set);
  next.delete(id);
  return next;
}

export function useRoomCallControl(roomId: string, hiddenCallMode = false) {
  const room = useRoomListStore((state) => state.roomSnapshotsById[roomId]);
  const roomType = room?.roomType;
  const roomCall = room?.call;
  const customerRoom = isCustomerRoom(roomType);
  const customerName = customerRoom && nonBlank(room?.name) ? room.name.trim() : undefined;
  const enabled = useTenantStore((state) =>
    callsEnabled(state.context?.currentTenantInfo?.callConfig),
  );
  const noticesApply = enabled && isCallRoom(roomType);
  const tenantRecords = useTenantStore(
    (state) => state.context?.currentTenantInfo?.callConfig?.enableRecording === true,
  );
  const activeCall = useCallStore((state) => state.activeCall);
  const businessStatus = useCallStore((state) => state.businessStatus);
  const [engine] = useState(() => new CallEngine());
  const connection = useCallEngineState(engine, (state) => state.connectionState);
  const disconnectReason = useCallEngineState(engine, (state) => state.lastDisconnectReason);
  const participants = useCallEngineState(engine, (state) => state.participants);
  const [microphone, setMicrophone] = useState(true);
  const [camera, setCamera] = useState(false);
  const [minimized, setMinimized] = useState(hiddenCallMode);
  const [notices, setNotices] = useState<RoomCallNoticeState>(EMPTY_NOTICE_STATE);
  const [dismissed, setDismissed] = useState<ReadonlySet<string>>(new Set());
  const [leftByMe, setLeftByMe] = useState<ReadonlySet<string>>(new Set());
  const [joinDialogCallId, setJoinDialogCallId] = useState<string | null>(null);
  const [deviceType, setDeviceType] = useState<string | null>(null);
  const [invitationOpen, setInvitationOpen] = useState(false);
  const createdByMe = useRef(new Set<string>());
  const joinCuePlayed = useRef(new Set<string>());
  const switchedAway = useRef(new Set<string>());
  const reasonsHandled = useRef(new Set<string>());
  const starting = useRef(false);
  const joining = useRef(new Set<string>());
  const answered = useRef(new Set<string>());
  const refreshGeneration = useRef(0);
  const refreshed = useRef<{
    id: string;
    call: RoomCall | null;
    members?: readonly RoomMember[];
  } | null>(null);
  const noticesRef = useRef(notices);
  noticesRef.current = notices;
  const hiddenRef = useRef(hiddenCallMode);
  hiddenRef.current = hiddenCallMode;

  const holdsActive = activeCall !== null && activeCall.roomId === roomId;
  const activeIdHere = holdsActive ? activeCall.callId : null;
  const busy = businessStatus === 'creating' || businessStatus === 'joining';

  useEffect(() => {
    void readDeviceType('error resolving current device').then(setDeviceType);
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
    setMinimized(hiddenRef.current);
  }, []);

  /** Ends the call this room holds on this device only. */
  const endHere = useCallback(async () => {
    await engine.disconnect();
    if (useCallStore.getState().activeCall?.roomId === roomId)
      useCallStore.getState().endLocalCall();
    resetLocal();
  }, [engine, roomId, resetLocal]);

  const mine = useCallback(
    (notice: CallCreateNotice) => {
      if (createdByMe.current.has(notice.callSessionId)) return true;
      const session = useCallStore.getState().activeCall;
      const here = session?.roomId === roomId ? session.callId : null;
      return isOwnCallNotice(notice, myCallIdentity(session), here);
    },
    [roomId],
  );

  /** Forgets a call that is over; when it is the one held here, ends it on this device. */
  const terminalCleanup = useCallback(
    async (callId: string) => {
      setNotices((state) => withoutCall(state, callId));
      setDismissed((known) => added(known, callId));
      setLeftByMe((known) => without(known, callId));
      setJoinDialogCallId((shown) => (shown === callId ? null : shown));
      if (refreshed.current?.call?.callSessionId === callId) refreshed.current = null;
      createdByMe.current.delete(callId);
      joinCuePlayed.current.delete(callId);
      if (useCallStore.getState().activeCall?.callId !== callId) return;
      if (useCallStore.getState().activeCall?.roomId !== roomId) return;
      callTones.playCue('leave');
      await endHere();
    },
    [roomId, endHere],
  );

  // the room record's call, whenever it changes, updates the offer
  useEffect(() => {
    if (!noticesApply) return;
    setNotices((state) =>
      withRoomCall(state, roomCall, { roomId, customerRoom, customerName, mine }),
    );
  }, [noticesApply, roomCall, roomId, customerRoom, customerName, mine]);

  // member records of calls other than the one held here are dropped
  useEffect(() => {
    if (activeIdHere !== null) setNotices((state) => withMembersOf(state, activeIdHere));
  }, [activeIdHere]);

  const onNotice = (notice: CallNotice) => {
    const forActive = notice.callSessionId === activeIdHere;
    if (!noticesApply && activeIdHere === null) return;
    switch (notice.type) {
      case 'create':
        if (noticesApply) setNotices((state) => withCreate(state, notice, mine(notice)));
        return;
      case 'member':
        if (noticesApply || forActive) setNotices((state) => withMember(state, notice));
        return;
      case 'recording':
        setNotices((state) => withRecording(state, notice.callSessionId, notice.state));
        return;
      case 'device_switch': {
        if (!forActive) return;
        const me = myCallIdentity(activeCall);
        if (notice.memberId && !me.ids.has(notice.memberId.trim())) return;
        const source = notice.sourceOsType?.trim().toLowerCase();
        const target = notice.targetOsType?.trim().toLowerCase();
        if (source !== deviceType && target === deviceType) return;
        switchedAway.current.add(notice.callSessionId);
        toast(switchedAwayText(target));
        void endHere();
        return;
      }
      case 'terminal':
        void terminalCleanup(notice.callSessionId);
        return;
    }
  };
  useRoomCallNotices(roomId, onNotice);

  // the engine dropping the call ends it here; taken over by another device, it says so
  useEffect(() => {
    if (activeIdHere === null || (connection !== 'closed' && connection !== 'error')) return;
    if (disconnectReason !== null && REASONS_ANSWERED_ELSEWHERE.has(disconnectReason)) {
      const key = `${activeIdHere}:${disconnectReason}`;
      if (!reasonsHandled.current.has(key) && !switchedAway.current.has(activeIdHere))
        toast('通話已在其他設備接通');
      reasonsHandled.current.add(key);
    }
    void endHere();
  }, [activeIdHere, connection, disconnectReason, endHere]);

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
    [engine, microphone, camera, roomId],
  );

  const me = myCallIdentity(activeCall);
  const pending = notices.pending;
  const roomCallKnown = roomCall !== null && roomCall !== undefined;
  const addressed = (emptyCounts: boolean) =>
    !customerRoom || !roomCallKnown || addressedTo(roomCall, me.ids, emptyCounts);
  const offered: OfferedCall | null =
    noticesApply &&
    pending &&
    !holdsActive &&
    !dismissed.has(pending.callSessionId) &&
    addressed(false)
      ? {
          callId: pending.callSessionId,
          invitationId: pending.invitationId?.trim() || null,
          initiatorName: customerName ?? pending.initiatorName?.trim() ?? '',
          joinedCount:
            pending.joinedCount ??
            (roomCall?.callSessionId === pending.callSessionId ? joinedCountOf(roomCall) : 0),
        }
      : null;
  const offeredId = offered?.callId ?? null;

  const conflictWith = useCallback(
    (callId: string, device: string | null, call: RoomCall | null | undefined) =>
      hasDeviceConflict({
        myMemberId: myCallIdentity(null).memberId,
        myDeviceType: device,
        memberRecords: membersOf(noticesRef.current, callId),
        roomCallMembers: call?.callSessionId === callId ? (call.members ?? []) : [],
      }),
    [],
  );
  const conflict =
    offered !== null &&
    conflictWith(
      offered.callId,
      deviceType,
      refreshed.current?.call?.callSessionId === offered.callId ? refreshed.current.call : roomCall,
    );

  // the banner's call rings while nothing else is going on
  const ringing =
    offered !== null &&
    activeCall === null &&
    !busy &&
    !leftByMe.has(offered.callId) &&
    (!customerRoom || !roomCallKnown || addressedTo(roomCall, me.ids, true));
  const ringHolder = useRef(Symbol('room-call-banner')).current;
  useEffect(() => {
    if (!ringing) return;
    holdRing(callTones, ringHolder);
    return () => releaseRing(callTones, ringHolder);
  }, [ringing, ringHolder]);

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
        const offer = noticesRef.current.pending;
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
    [roomId, roomType, engine, connectSession],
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
    [join],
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
    [roomId, engine, endHere, connectSession],
  );

  const start = useCallback(async () => {
    if (holdsActive) {
      setMinimized(hiddenCallMode);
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
          displayName: myCallIdentity(null).displayName,
        });
      createdId = session.callId;
      createdByMe.current.add(createdId);
      await connectSession(session, false);
    } catch (error) {
      await engine.disconnect();
      resetLocal();
      if (createdId !== null) createdByMe.current.delete(createdId);
      useCallStore.getState().endLocalCall();
      toast.error(callErrorText(error, '建立通話失敗'));
    } finally {
      starting.current = false;
    }
  }, [holdsActive, hiddenCallMode, busy, offeredId, roomId, engine, connectSession, resetLocal]);

  // a click on the room's call line starts or restores the call, as the header does
  const startRef = useRef(start);
  startRef.current = start;
  useEffect(
    () =>
      onCallEventClick(roomId, (message) => {
        if (message.event?.eventName === 'CallCreate' && !isCustomerRoom(roomType))
          void startRef.current();
      }),
    [roomId, roomType],
  );

  const hangUp = useCallback(async () => {
    const session = useCallStore.getState().activeCall;
    if (!session || session.roomId !== roomId) {
      await endHere();
      return;
    }
    const callId = session.callId;
    const local = session.participant.identity;
    const endsForAll = hangUpEndsCall({
      customerRoom: isCustomerRoom(roomType),
      localIdentity: local,
      participants: engine.state.participants,
    });
    setLeftByMe((known) => added(known, callId));
    if (endsForAll) {
      await terminalCleanup(callId);
      await callNamespace()
        .endCall({ callSessionId: callId })
        .catch((error: unknown) =>
          log.error('error end customer room call', { error: String(error) }),
        );
      return;
    }
    // only I leave: the banner offers the call again
    setDismissed((known) => without(known, callId));
    const other = engine.state.participants.find(
      (participant) => participant.state === 'joined' && !isSamePerson(participant.identity, local),
    );
    const initiator = noticesRef.current.initiators[callId];
    const offer: CallCreateNotice = initiator ?? {
      type: 'create',
      callSessionId: callId,
      roomId,
      initiatorName:
        other?.displayName?.trim() ||
        (other ? displayIdentity(other.identity) : '') ||
        myCallIdentity(session).displayName,
    };
    setNotices((state) => ({ ...state, pending: offer }));
    callTones.playCue('leave');
    await endHere();
  }, [roomId, roomType, engine, endHere, terminalCleanup]);

  /** The room record's call as the call the banner and the join dialog offer. */
  const offer = useCallback(
    (callId: string, call: RoomCall) => {
      const initiatorName = roomCallInitiatorName(call);
      const notice: CallCreateNotice = { type: 'create', callSessionId: callId, roomId };
      if (initiatorName) notice.initiatorName = initiatorName;
      setNotices((state) => ({ ...state, pending: notice }));
    },
    [roomId],
  );

  // an answer from the incoming-call toast joins here, once per call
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
    [roomId, joinWithToast, conflictWith, offer],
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

  // the call's start: the first sound start time the records give, else now; the join cue once
  const [startedAtMs, setStartedAtMs] = useState<number | undefined>(undefined);
  const recordStart = roomCall?.callSessionId === activeIdHere ? roomCall?.activeTime : null;
  const initiatorStart =
    activeIdHere !== null ? notices.initiators[activeIdHere]?.activeTime : undefined;
  useEffect(() => {
    setMinimized(activeIdHere === null ? hiddenRef.current : false);
    setStartedAtMs(undefined);
  }, [activeIdHere]);
  useEffect(() => {
    if (activeIdHere === null || connection !== 'connected') return;
    const now = Date.now();
    const sound = (value: number | null | undefined): value is number =>
      typeof value === 'number' && Number.isFinite(value) && value > 0 && value <= now;
    const known = [recordStart, initiatorStart].find(sound) ?? null;
    setStartedAtMs((started) =>
      started === undefined ? (known ?? now) : known !== null && known < started ? known : started,
    );
    if (!joinCuePlayed.current.has(activeIdHere)) {
      joinCuePlayed.current.add(activeIdHere);
      callTones.playCue('join');
    }
  }, [activeIdHere, connection, recordStart, initiatorStart]);
  // leaving the room's window during the call keeps it running, minimised
  useEffect(() => {
    if (hiddenCallMode && activeIdHere !== null) setMinimized(true);
  }, [hiddenCallMode, activeIdHere]);

  const joinedCount = participants.filter((participant) => participant.state === 'joined').length;
  // the banner names the call this room holds, unless closed; else the offered call
  const activeBanner: RoomCallBannerRecord | null =
    noticesApply && activeIdHere !== null && !dismissed.has(activeIdHere)
      ? {
          callId: activeIdHere,
          initiatorName: createdByMe.current.has(activeIdHere)
            ? (customerName ?? me.displayName)
            : customerName ||
              notices.initiators[activeIdHere]?.initiatorName?.trim() ||
              me.displayName,
          joinedCount,
          active: true,
        }
      : null;
  const bannerRecord = activeBanner ?? (offered ? { ...offered, active: false } : null);
  // with a call here, only the header-call rooms keep the banner
  const banner = bannerRecord && (!holdsActive || isHeaderCallRoom(roomType)) ? bannerRecord : null;
  const bannerConflict =
    banner !== null &&
    (banner.active
      ? conflictWith(
          banner.callId,
          deviceType,
          [refreshed.current?.call, roomCall].find((call) => call?.callSessionId === banner.callId),
        )
      : conflict);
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

  // recording shows as the notices say; before any, as the call's record says
  const recordingState = activeIdHere !== null ? notices.recording[activeIdHere] : undefined;
  const recordOfCall = [refreshed.current?.call, roomCall].find(
    (call) => activeIdHere !== null && call?.callSessionId === activeIdHere,
  );
  const recordingActive =
    recordingState !== undefined
      ? recordingState === 'active'
      : recordOfCall?.enableRecording === true;

  // who is who in the call: the room's member profiles, the refreshed ones first
  const profiles = new Map<string, MemberProfile>();
  for (const member of [...(room?.members ?? []), ...(refreshed.current?.members ?? [])]) {
    const memberId = member.memberId?.trim();
    if (!memberId) continue;
    const name = member.userInfo?.name?.trim() || memberId;
    profiles.set(memberId, { name, avatarId: member.userInfo?.avatarId });
  }
  const roster =
    activeIdHere === null
      ? null
      : {
          myIds: me.ids,
          profiles,
          memberRecords: membersOf(notices, activeIdHere),
          roomCallMembers: recordOfCall?.members ?? [],
          initiator: notices.initiators[activeIdHere],
        };

  const dialogConflict =
    joinDialogCallId !== null &&
    conflictWith(
      joinDialogCallId,
      deviceType,
      refreshed.current?.call?.callSessionId === joinDialogCallId
        ? refreshed.current.call
        : roomCall,
    );

  return {
    engine,
    header,
    offered,
    conflict,
    banner,
    bannerConflict,
    /** The banner's leave button: this room holds the call and is a header-call room. */
    bannerLeaves: banner?.active === true && isHeaderCallRoom(roomType),
    ringing,
    customerRoom,
    busy,
    hiddenCallMode,
    session: holdsActive ? activeCall : null,
    connection,
    microphone,
    camera,
    minimized,
    startedAtMs,
    joinDialogCallId,
    dialogConflict,
    notices,
    recordingAllowed: tenantRecords && isHeaderCallRoom(roomType),
    /** A customer served by an agent can be invited to a call (when the composer is writable). */
    invitationAvailable: customerRoom && enabled && room?.sessionStatus === 'AgentActive',
    invitationOpen,
    setInvitationOpen,
    roster,
    recordingActive,
    setMinimized,
    setMicrophone,
    setCamera,
    join: (callId: string) => {
      if (conflict) setJoinDialogCallId(callId);
      else void joinWithToast(callId);
    },
    joinFromDialog: (callId: string) => joinWithToast(callId),
    switchFromDialog: (callId: string) => switchDevice(callId),
    closeJoinDialog: () => {
      if (joinDialogCallId) answered.current.delete(joinDialogCallId);
      setJoinDialogCallId(null);
    },
    reject: (callId: string) =>
      void callNamespace()
        .rejectCall({ callSessionId: callId })
        .then(
          () => {
            setNotices((state) => ({ ...state, pending: null }));
            setDismissed((known) => added(known, callId));
          },
          (error: unknown) => toast.error(callErrorText(error, '拒絕通話失敗')),
        ),
    dismiss: (callId: string) => setDismissed((known) => added(known, callId)),
    hangUp: () => void hangUp(),
  };
}

export type RoomCallControl = ReturnType<typeof useRoomCallControl>;
