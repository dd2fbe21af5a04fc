// What a chat window knows of its room's calls from notices and the room record: the call the
// banner offers, the latest "create" record of each call, the member records and the recording
// state. Every change gives a new state; nothing here talks to the platform.
import type { CallCreateNotice, CallMemberNotice, RoomCall } from '../callTypes';
import { CALLER_NAME_KEYS, firstText, type Raw } from '../notices/noticeFields';
import { isRoomCallRunning } from '../roomCall';

export interface RoomCallNoticeState {
  /** The call the banner offers. */
  pending: CallCreateNotice | null;
  /** Per call id: the latest "create" record seen. */
  initiators: Readonly<Record<string, CallCreateNotice>>;
  /** Per member key: the latest member notice. */
  members: Readonly<Record<string, CallMemberNotice>>;
  /** Per call id. */
  recording: Readonly<Record<string, 'active' | 'stopped'>>;
}

export const EMPTY_NOTICE_STATE: RoomCallNoticeState = {
  pending: null,
  initiators: {},
  members: {},
  recording: {},
};

/** The first caller name a room's call record gives. */
export function roomCallInitiatorName(call: RoomCall): string | undefined {
  return firstText(call as unknown as Raw, CALLER_NAME_KEYS)?.trim();
}

/** The call id, then the participant identity, else the member id and its device type. */
export function memberKey(notice: CallMemberNotice): string {
  const identity = notice.participantIdentity?.trim();
  if (identity) return `${notice.callSessionId}:${identity}`;
  return `${notice.callSessionId}:${notice.memberId}:${notice.osType ?? 'unknown'}`;
}

function timeOf(value: string | number | undefined): number | null {
  if (typeof value === 'number') return Number.isFinite(value) ? value : null;
  if (typeof value !== 'string' || !value.trim()) return null;
  const asNumber = Number(value);
  if (Number.isFinite(asNumber)) return asNumber;
  const parsed = Date.parse(value);
  return Number.isNaN(parsed) ? null : parsed;
}

/** Stores a member notice unless the stored record of its key is newer. */
export function withMember(
  state: RoomCallNoticeState,
  notice: CallMemberNotice,
): RoomCallNoticeState {
  const key = memberKey(notice);
  const stored = state.members[key];
  if (stored && stored.callSessionId === notice.callSessionId) {
    const [before, after] = [timeOf(stored.updateTime), timeOf(notice.updateTime)];
    if (before !== null && after !== null && before > after) return state;
  }
  return { ...state, members: { ...state.members, [key]: notice } };
}

/** A "create" notice: the call's initiator record, and the offer unless the call is mine. */
export function withCreate(
  state: RoomCallNoticeState,
  notice: CallCreateNotice,
  mine: boolean,
): RoomCallNoticeState {
  const initiators = { ...state.initiators, [notice.callSessionId]: notice };
  return { ...state, initiators, pending: mine ? state.pending : notice };
}

export function withRecording(
  state: RoomCallNoticeState,
  callId: string,
  recording: 'active' | 'stopped',
): RoomCallNoticeState {
  return { ...state, recording: { ...state.recording, [callId]: recording } };
}

/** Forgets everything of a call that is over. */
export function withoutCall(state: RoomCallNoticeState, callId: string): RoomCallNoticeState {
  const members = Object.fromEntries(
    Object.entries(state.members).filter(([, notice]) => notice.callSessionId !== callId),
  );
  const initiators = { ...state.initiators };
  delete initiators[callId];
  const recording = { ...state.recording };
  delete recording[callId];
  return {
    pending: state.pending?.callSessionId === callId ? null : state.pending,
    initiators,
    members,
    recording,
  };
}

/** Keeps only the member records of the active call. */
export function withMembersOf(
  state: RoomCallNoticeState,
  callId: string | null,
): RoomCallNoticeState {
  const kept = Object.entries(state.members).filter(([, notice]) =>
    callId === null ? true : notice.callSessionId === callId,
  );
  if (kept.length === Object.keys(state.members).length) return state;
  return { ...state, members: Object.fromEntries(kept) };
}

export interface RoomRecordContext {
  roomId: string;
  customerRoom: boolean;
  customerName: string | undefined;
  /** Created by me, or my own call. */
  mine(notice: CallCreateNotice): boolean;
}

function noticeOfRoomCall(call: RoomCall, context: RoomRecordContext): CallCreateNotice {
  const initiatorName =
    roomCallInitiatorName(call) ?? (context.customerRoom ? context.customerName : undefined);
  const notice: CallCreateNotice = {
    type: 'create',
    callSessionId: call.callSessionId,
    roomId: call.roomId?.trim() || context.roomId,
  };
  if (call.activeTime !== null) notice.activeTime = call.activeTime;
  if (call.status !== null) notice.status = call.status;
  if (call.version !== null) notice.version = call.version;
  const invitationId = call.invitationId?.trim();
  if (invitationId) notice.invitationId = invitationId;
  if (initiatorName) notice.initiatorName = initiatorName;
  return notice;
}

/** The offer after the room record's call changed. */
export function withRoomCall(
  state: RoomCallNoticeState,
  call: RoomCall | null | undefined,
  context: RoomRecordContext,
): RoomCallNoticeState {
  const callId = call?.callSessionId?.trim();
  if (!isRoomCallRunning(call)) {
    if (callId)
      return state.pending?.callSessionId === callId ? { ...state, pending: null } : state;
    if (call && !context.customerRoom) return state;
    return state.pending ? { ...state, pending: null } : state;
  }
  const notice = noticeOfRoomCall(call, context);
  let next = state;
  if (notice.roomId === context.roomId) {
    const known = state.initiators[notice.callSessionId];
    next = {
      ...state,
      initiators: { ...state.initiators, [notice.callSessionId]: { ...known, ...notice } },
    };
  }
  if (context.mine(notice)) return next;
  const pending = state.pending;
  if (pending?.callSessionId === notice.callSessionId) {
    if ((pending.version ?? -Infinity) > (notice.version ?? -Infinity)) return next;
    // a record without the caller's name keeps the name an earlier one gave
    if (!notice.initiatorName && pending.initiatorName)
      return { ...next, pending: { ...notice, initiatorName: pending.initiatorName } };
  }
  return { ...next, pending: notice };
}

export function membersOf(state: RoomCallNoticeState, callId: string): readonly CallMemberNotice[] {
  return Object.values(state.members).filter((notice) => notice.callSessionId === callId);
}
