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
  return buildSession('JoinCall', {
    callId: text(joined.callSessionId) || callSessionId.trim(),
    token: text(joined.token),
    livekitUrl: text(joined.livekitUrl),
    roomId,
    expiresAt: expiryText(joined.expiresAt),
    displayName: text(displayName),
  });
}

/** The session of a device switch; its room id is left for the caller to fill. */
export function sessionFromDeviceSwitch(answer: CallDeviceSwitchAnswer): CallSession {
  return buildSession('SwitchCallDevice', {
    callId: text(answer.callSessionId),
    token: text(answer.token),
    livekitUrl: text(answer.livekitUrl),
    roomId: '',
    expiresAt: expiryText(answer.expireTime),
    displayName: text(answer.serviceNumberName),
  });
}

interface SessionFields {
  callId: string;
  token: string;
  livekitUrl: string;
  roomId: string;
  expiresAt?: string;
  displayName: string;
}

/** The session, once the answer of `operationName` named its id, token and a joinable server. */
function buildSession(operationName: string, fields: SessionFields): CallSession {
  const { callId, token, livekitUrl, roomId, expiresAt, displayName } = fields;
  if (!callId) throw new Error(`${operationName} 回傳缺少 callSessionId`);
  if (!token) throw new Error(`${operationName} 回傳缺少 token`);
  if (!livekitUrl) throw new Error(`${operationName} 回傳缺少 livekitUrl`);
  checkMediaServerUrl(livekitUrl, operationName);
  return {
    callId,
    roomId,
    roomName: callId,
    livekitUrl,
    token: expiresAt === undefined ? { token } : { token, expiresAt },
    participant: displayName ? { identity: callId, displayName } : { identity: callId },
    capabilities: { ...ALL_CAPABILITIES },
  };
}

function expiryText(value: unknown): string | undefined {
  if (typeof value === 'string') return value.trim() ? value : undefined;
  if (typeof value === 'number' && Number.isFinite(value)) return String(value);
  return undefined;
}
