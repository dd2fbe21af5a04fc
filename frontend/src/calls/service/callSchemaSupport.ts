// A gateway deployed before the call operations existed answers them with schema errors; those
// become one text that says which build settings to point at an updated gateway.
import { appEnvironment, type EnvironmentName } from '@/api/environment';

const CALL_INPUT_TYPES = [
  'CallCreateRequest',
  'CallJoinRequest',
  'CallEndRequest',
  'CallRejectRequest',
  'CallRecordingStartRequest',
  'CallDeviceSwitchRequest',
  'CallRecordingStopRequest',
  'CallInvitationSendRequest',
] as const;

const CALL_ROOT_FIELDS = [
  'createCall',
  'joinCall',
  'switchCallDevice',
  'endCall',
  'rejectCall',
  'startCallRecording',
  'stopCallRecording',
  'sendCallInvitation',
] as const;

/** The texts a gateway without the call schema puts in its errors. */
export const CALL_SCHEMA_MISSING_TEXTS: readonly string[] = [
  ...CALL_INPUT_TYPES.map((name) => `Unknown type "${name}"`),
  ...CALL_ROOT_FIELDS.map((name) => `Cannot query field "${name}"`),
];

export function callSchemaMissingText(env: EnvironmentName = appEnvironment.appEnv): string {
  const prefix = `VITE_LUMO_${env.toUpperCase()}`;
  return `目前連線的 BFF 尚未部署通話接口，請確認 ${prefix}_BFF_ORIGIN / ${prefix}_API_ORIGIN 指向已更新的 BFF。`;
}

function messageOf(error: unknown): string {
  if (error instanceof Error) return error.message;
  return typeof error === 'string' ? error : '';
}

/** The server-support error for a schema error of the call operations; any other error as it was. */
export function explainCallSchemaError(error: unknown): unknown {
  const message = messageOf(error);
  if (!CALL_SCHEMA_MISSING_TEXTS.some((text) => message.includes(text))) return error;
  return new Error(callSchemaMissingText());
}
