// The records every call screen shares: the session a join yields, the platform's join answers,
// the room's call record and the notices that arrive on the real-time channel.

/** What the access token of a session carries besides itself. */
export interface CallSessionToken {
  /** The media access token; never logged, shown or stored. */
  token: string;
  /** The token's expiry, as the platform wrote it. */
  expiresAt?: string;
}

export interface CallParticipantInfo {
  identity: string;
  displayName?: string;
}

export interface CallCapabilities {
  canPublishAudio: boolean;
  canPublishVideo: boolean;
  canShareScreen: boolean;
  canEndCall: boolean;
}

/** The call the client joined (or is joining). */
export interface CallSession {
  /** The platform's `callSessionId`. */
  callId: string;
  roomId: string;
  /** Equal to `callId`. */
  roomName: string;
  /** The media server's address. */
  livekitUrl: string;
  token: CallSessionToken;
  participant: CallParticipantInfo;
  capabilities: CallCapabilities;
}

/** The `data` of a "JoinCall" answer. */
export interface CallJoinAnswer {
  callSessionId?: string | null;
  livekitUrl?: string | null;
  token?: string | null;
  expiresAt?: string | null;
}

/** The `data` of a "SwitchCallDevice" answer. */
export interface CallDeviceSwitchAnswer {
  callSessionId?: string | null;
  livekitUrl?: string | null;
  token?: string | null;
  expireTime?: string | number | null;
  serviceNumberName?: string | null;
}

/** The `data` of "CreateCall" and "EndCall" answers. */
export interface CallSessionRecord {
  callSessionId?: string | null;
  roomId?: string | null;
  status?: string | null;
  version?: number | null;
  endedTime?: string | number | null;
  endReason?: string | null;
  providerCode?: string | null;
  inviteLink?: string | null;
}

export type CallBusinessStatus = 'idle' | 'creating' | 'joining' | 'active' | 'ended' | 'failed';

/** How a join asks for media. */
export type CallJoinMode = 'audio_video';

export interface RoomCallMember {
  callSessionId: string | null;
  roomId: string | null;
  memberId: string;
  role: string | null;
  status: string | null;
  joinTime: string | number | null;
  leftTime: string | number | null;
  updateTime: string | number | null;
  osType: string | null;
}

/** The call a chat room holds (the room record's `call`). */
export interface RoomCall {
  callSessionId: string;
  invitationId: string | null;
  roomId: string | null;
  /** Milliseconds. */
  activeTime: number | null;
  enableRecording: boolean | null;
  status: string | null;
  version: number | null;
  endedTime: string | number | null;
  endReason: string | null;
  providerCode: string | null;
  inviteLink: string | null;
  callerId: string | null;
  calleeId: string | null;
  /** Set from a "CallCreate" event message until the room is read again. */
  initiatorName?: string | null;
  members: RoomCallMember[] | null;
}

interface CallNoticeBase {
  callSessionId: string;
  roomId: string;
}

export interface CallCreateNotice extends CallNoticeBase {
  type: 'create';
  activeTime?: number;
  status?: string;
  version?: number;
  invitationId?: string;
  initiatorName?: string;
  initiatorId?: string;
  joinedCount?: number;
}

export interface CallTerminalNotice extends CallNoticeBase {
  type: 'terminal';
  status?: string;
  version?: number;
}

export interface CallMemberNotice extends CallNoticeBase {
  type: 'member';
  memberId: string;
  participantIdentity?: string;
  osType?: string;
  reason?: string;
  role?: string;
  status?: string;
  state: 'joined' | 'left';
  updateTime?: string | number;
}

export interface CallRecordingNotice extends CallNoticeBase {
  type: 'recording';
  state: 'active' | 'stopped';
  version?: number;
}

export interface CallDeviceSwitchNotice extends CallNoticeBase {
  type: 'device_switch';
  memberId?: string;
  sourceOsType?: string;
  targetOsType?: string;
  osType?: string;
  status?: string;
  version?: number;
}

/** A call notice of one room. */
export type CallNotice =
  | CallCreateNotice
  | CallTerminalNotice
  | CallMemberNotice
  | CallRecordingNotice
  | CallDeviceSwitchNotice;

/** A call offered to the user anywhere in the client. */
export interface IncomingCallNotice {
  callSessionId: string;
  roomId: string;
  tenantId?: string;
  roomType?: string;
  participantCount?: number;
  creatorName?: string;
  initiatorName?: string;
  operatorName?: string;
  principalName?: string;
  creatorDisplayName?: string;
  initiatorDisplayName?: string;
  /** Notices only. */
  callerId?: string;
  calleeId?: string;
}

/** The record an answer in the incoming-call toast hands to the room's chat window. */
export interface IncomingCallAnswer {
  roomId: string;
  callSessionId: string;
  tenantId?: string;
}

/** Media disconnect reasons, in the media protocol's numbering. */
export const CALL_DISCONNECT_REASON = {
  clientInitiated: 1,
  duplicateIdentity: 2,
  serverShutdown: 3,
  participantRemoved: 4,
  roomDeleted: 5,
} as const;

export type CallDisconnectReason =
  (typeof CALL_DISCONNECT_REASON)[keyof typeof CALL_DISCONNECT_REASON];
