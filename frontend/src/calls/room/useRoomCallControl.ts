// A chat window's call control: starts its room's call, follows the room's call notices, offers
// and rings a running call in the banner, joins it and moves it to this device
// (./useRoomCallJoin.ts), also when answered from the incoming-call toast
// (./useIncomingCallAnswer.ts), and hangs up, driving one engine.
import { useCallback, useEffect, useRef, useState } from 'react';
import { toast } from 'sonner';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import { createLogger } from '@/lib/logger';
import { useTenantStore } from '@/tenant/tenantStore';
import { callsEnabled } from '../callConfig';
import {
  type CallCreateNotice,
  type CallNotice,
  type RoomCall,
  CALL_DISCONNECT_REASON,
} from '../callTypes';
import { CallEngine } from '../engine/callEngine';
import { useCallEngineState } from '../engine/useCallEngineState';
import { displayIdentity, isSamePerson } from '../notices/callIdentity';
import { callNamespace } from '../service/callNamespace';
import { useCallStore } from '../store/callStore';
import { callTones } from '../toast/callTones';
import { holdRing, releaseRing } from '../toast/ringHolds';
import { onCallEventClick } from './callEventClicks';
import { added, without } from './callIdSets';
import { isOwnCallNotice, myCallIdentity, nonBlank, readDeviceType } from './myCallIdentity';
import {
  EMPTY_NOTICE_STATE,
  membersOf,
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
import {
  activeBannerOf,
  addressedTo,
  callRecordOf,
  memberProfilesOf,
  offeredCallOf,
  recordingShown,
  type OfferedCall,
  type RoomCallBannerRecord,
} from './roomCallOffer';
import { useIncomingCallAnswer } from './useIncomingCallAnswer';
import { useRoomCallJoin, type RefreshedRoom } from './useRoomCallJoin';
import { useRoomCallNotices } from './useRoomCallNotices';

const log = createLogger('[ChatWindow]');

const REASONS_ANSWERED_ELSEWHERE = new Set<number>([
  CALL_DISCONNECT_REASON.duplicateIdentity,
  CALL_DISCONNECT_REASON.participantRemoved,
]);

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
  const answered = useRef(new Set<string>());
  const refreshed = useRef<RefreshedRoom | null>(null);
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
      ? offeredCallOf(pending, customerName, roomCall)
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
      callRecordOf(offered.callId, [refreshed.current?.call, roomCall]),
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

  const { connectSession, joinWithToast, switchDevice } = useRoomCallJoin({
    roomId,
    roomType,
    engine,
    microphone,
    camera,
    endHere,
    refreshed,
    notices: noticesRef,
    answered,
    setLeftByMe,
    setJoinDialogCallId,
    setNotices,
  });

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

  useIncomingCallAnswer({
    roomId,
    answered,
    refreshed,
    conflictWith,
    joinWithToast,
    setDeviceType,
    setJoinDialogCallId,
    setNotices,
  });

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
      ? activeBannerOf({
          callId: activeIdHere,
          createdByMe: createdByMe.current.has(activeIdHere),
          customerName,
          initiator: notices.initiators[activeIdHere],
          myName: me.displayName,
          joinedCount,
        })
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
          callRecordOf(banner.callId, [refreshed.current?.call, roomCall]),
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

  const recordOfCall = callRecordOf(activeIdHere, [refreshed.current?.call, roomCall]);
  const recordingActive = recordingShown(
    activeIdHere !== null ? notices.recording[activeIdHere] : undefined,
    recordOfCall,
  );

  // who is who in the call: the room's member profiles, the refreshed ones first
  const profiles = memberProfilesOf([
    ...(room?.members ?? []),
    ...(refreshed.current?.members ?? []),
  ]);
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
      callRecordOf(joinDialogCallId, [refreshed.current?.call, roomCall]),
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
