// Building the call session from the platform's create, join and device-switch answers.
import type {
  CallDeviceSwitchAnswer,
  CallJoinAnswer,
  CallSession,
  CallSessionRecord,
} from '../callTypes';
import { checkMediaServerUrl } from './mediaServerUrl';

const text = (value: unknown): string => (typeof value === 'string' ? value.trim() : '');

const ALL_CAPABILITIES = {
  canPublishAudio: true,
  canPublishVideo: true,
  canShareScreen: true,
  canEndCall: true,
} as const;

/** The id a "CreateCall" answer created. */
export function createdCallId(created: CallSessionRecord): string {
  const id = text(created.callSessionId);
  if (!id) throw new Error('CreateCall 回傳缺少 callSessionId');
  return id;
}

export interface JoinedSessionInput {
  joined: CallJoinAnswer;
  /** The created (or given) session id, when the answer names none. */
  callSessionId: string;
  /** The created room id, else the requested one. */
  roomId: string;
  displayName?: string;
}

export function sessionFromJoin({
  joined,
  callSessionId,
  roomId,
  displayName,
}: JoinedSessionInput): CallSession {
  const callId = text(joined.callSessionId) || callSessionId.trim();
  if (!callId) throw new Error('JoinCall 回傳缺少 callSessionId');
  const token = text(joined.token);
  if (!token) throw new Error('JoinCall 回傳缺少 token');
  const livekitUrl = text(joined.livekitUrl);
  if (!livekitUrl) throw new Error('JoinCall 回傳缺少 livekitUrl');
  checkMediaServerUrl(livekitUrl, 'JoinCall');
  const expiresAt = expiryText(joined.expiresAt);
  const name = text(displayName);
  return {
    callId,
    roomId,
    roomName: callId,
    livekitUrl,
    token: expiresAt === undefined ? { token } : { token, expiresAt },
    participant: name ? { identity: callId, displayName: name } : { identity: callId },
    capabilities: { ...ALL_CAPABILITIES },
  };
}

/** The session of a device switch; its room id is left for the caller to fill. */
export function sessionFromDeviceSwitch(answer: CallDeviceSwitchAnswer): CallSession {
  const callId = text(answer.callSessionId);
  if (!callId) throw new Error('SwitchCallDevice 回傳缺少 callSessionId');
  const token = text(answer.token);
  if (!token) throw new Error('SwitchCallDevice 回傳缺少 token');
  const livekitUrl = text(answer.livekitUrl);
  if (!livekitUrl) throw new Error('SwitchCallDevice 回傳缺少 livekitUrl');
  checkMediaServerUrl(livekitUrl, 'SwitchCallDevice');
  const expiresAt = expiryText(answer.expireTime);
  const name = text(answer.serviceNumberName);
  return {
    callId,
    roomId: '',
    roomName: callId,
    livekitUrl,
    token: expiresAt === undefined ? { token } : { token, expiresAt },
    participant: name ? { identity: callId, displayName: name } : { identity: callId },
    capabilities: { ...ALL_CAPABILITIES },
  };
}

function expiryText(value: unknown): string | undefined {
  if (typeof value === 'string') return value.trim() ? value : undefined;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}
