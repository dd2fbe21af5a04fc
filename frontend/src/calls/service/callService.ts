// The `call` namespace of the data facade: the platform's eight call operations. Refusals never
// end the session (the operations are sent with the forced logout suppressed); their errors carry
// the server's msg, the operation's name and "失敗", a missing-field text, or the server-support
// text of a gateway without the call schema.
import { callOperationEnvelope } from '@/api/operationCall';
import type { Envelope } from '@/api/sessionLoss';
import { operationCatalogue } from '@/graphql/catalogue';
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import type {
  CallDeviceSwitchAnswer,
  CallJoinAnswer,
  CallSession,
  CallSessionRecord,
} from '../callTypes';
import { explainCallSchemaError } from './callSchemaSupport';
import { createdCallId, sessionFromDeviceSwitch, sessionFromJoin } from './callSession';

export interface StartCallInput {
  roomId: string;
  displayName?: string;
  /** Passed by some callers; not sent. */
  [other: string]: unknown;
}

export interface JoinCallInput {
  callSessionId: string;
  roomId: string;
  displayName?: string;
  [other: string]: unknown;
}

export interface CallService {
  startOrJoinCall(input: StartCallInput): Promise<CallSession>;
  joinExistingCall(input: JoinCallInput): Promise<CallSession>;
  switchCallDevice(input: { callSessionId: string }): Promise<CallSession>;
  endCall(input: { callSessionId: string; reason?: string }): Promise<void>;
  rejectCall(input: { callSessionId: string }): Promise<void>;
  startCallRecording(input: { callSessionId: string }): Promise<void>;
  stopCallRecording(input: { callSessionId: string }): Promise<void>;
  sendCallInvitation(input: { roomId: string }): Promise<void>;
}

const operations = operationCatalogue.calls;

const failedText = (entry: OperationCatalogueEntry, envelope: Envelope): string => {
  const msg = typeof envelope.msg === 'string' ? envelope.msg.trim() : '';
  return msg || `${entry.operationName} 失敗`;
};

async function send<T>(entry: OperationCatalogueEntry, request: Record<string, unknown>) {
  return callOperationEnvelope<T>(
    entry,
    { request },
    { fallbackText: `${entry.operationName} 失敗` },
  );
}

/** The answer's data; a refusal or an answer without data fails. */
async function data<T>(
  entry: OperationCatalogueEntry,
  request: Record<string, unknown>,
): Promise<T> {
  const envelope = await send<T>(entry, request);
  if (envelope.success === false || envelope.data === undefined || envelope.data === null) {
    throw new Error(failedText(entry, envelope));
  }
  return envelope.data;
}

/** Only the answer's success counts. */
async function succeed(
  entry: OperationCatalogueEntry,
  request: Record<string, unknown>,
): Promise<void> {
  const envelope = await send<unknown>(entry, request);
  if (envelope.success !== true) throw new Error(failedText(entry, envelope));
}

async function explained<T>(run: () => Promise<T>): Promise<T> {
  try {
    return await run();
  } catch (error) {
    throw explainCallSchemaError(error);
  }
}

async function join(input: JoinCallInput): Promise<CallSession> {
  const joined = await data<CallJoinAnswer>(operations.joinCall, {
    callSessionId: input.callSessionId,
  });
  return sessionFromJoin({
    joined,
    callSessionId: input.callSessionId,
    roomId: input.roomId,
    displayName: input.displayName,
  });
}

export function createCallService(): CallService {
  return {
    startOrJoinCall: (input) =>
      explained(async () => {
        const created = await data<CallSessionRecord>(operations.createCall, {
          roomId: input.roomId,
        });
        const callSessionId = createdCallId(created);
        const createdRoom = typeof created.roomId === 'string' ? created.roomId.trim() : '';
        return join({
          callSessionId,
          roomId: createdRoom || input.roomId,
          displayName: input.displayName,
        });
      }),
    joinExistingCall: (input) => explained(() => join(input)),
    switchCallDevice: ({ callSessionId }) =>
      explained(async () =>
        sessionFromDeviceSwitch(
          await data<CallDeviceSwitchAnswer>(operations.switchCallDevice, { callSessionId }),
        ),
      ),
    endCall: ({ callSessionId, reason }) =>
      explained(async () => {
        const request: Record<string, unknown> = { callSessionId };
        if (reason !== undefined) request.reason = reason;
        await data<CallSessionRecord>(operations.endCall, request);
      }),
    rejectCall: ({ callSessionId }) =>
      explained(() => succeed(operations.rejectCall, { callSessionId })),
    startCallRecording: ({ callSessionId }) =>
      explained(() => succeed(operations.startCallRecording, { callSessionId })),
    stopCallRecording: ({ callSessionId }) =>
      explained(() => succeed(operations.stopCallRecording, { callSessionId })),
    sendCallInvitation: ({ roomId }) =>
      explained(() => succeed(operations.sendCallInvitation, { roomId })),
  };
}
