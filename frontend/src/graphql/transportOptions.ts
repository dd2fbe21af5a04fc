/** Header that sends a request without the session headers and without the session guard. */
export const NO_AUTH_HEADER = 'x-no-auth';
/** Header that sends a request without the session guard (the token check itself). */
export const SKIP_TOKEN_GUARD_HEADER = 'x-skip-token-guard';

/** Login operations: sent without authorisation. */
export const NO_AUTH_OPERATIONS: ReadonlySet<string> = new Set([
  'RequestLoginOtp',
  'RequestQrCodeLogin',
  'LoginWithOtp',
  'LoginWithQRcode',
  'LoginWithThird',
]);

/**
 * Operations whose failures and refusals never force a logout. CardSelfList and
 * AicardCollectedCount are server names this client does not send.
 */
export const SUPPRESS_FORCE_OFFLINE_OPERATIONS: readonly string[] = [
  'AccountAicards',
  'CardSelfList',
  'CreateAicard',
  'UpdateAicard',
  'UploadAicardAvatar',
  'CollectAicardForOwner',
  'CustomerAicardProfile',
  'AicardCollectedCount',
  'AicardFlex',
  'AicardShareLink',
  'CurrentLumoPoint',
  'PointAuditList',
  'TenantQuotaUsageOverview',
];

/** Sent with `suppressForceOffline` by their callers. */
export const CALLER_SUPPRESSED_OPERATIONS: ReadonlySet<string> = new Set([
  'tokenCheck',
  'SwitchTenant',
  'RuntimeConfig',
  // the call operations: a refusal is the call screen's to show, never a forced logout
  'CreateCall',
  'JoinCall',
  'SwitchCallDevice',
  'EndCall',
  'RejectCall',
  'StartCallRecording',
  'StopCallRecording',
  'SendCallInvitation',
]);

/**
 * Operations that upload files as a multipart form, with the form entry name of the file
 * ("request.fileItems." is followed by the attachment's index).
 */
export const MULTIPART_FILE_ENTRIES: Readonly<Record<string, string>> = {
  BaseRepair: 'request.fileItems.',
  UpdateAccountAvatar: 'input.file',
  UploadAicardAvatar: 'file',
  SaveServiceNumberWebchat: 'request.headerImage',
  UploadRobotServiceAttachment: 'request.file',
  SetServiceNumberAvatar: 'request.file',
  UploadBroadcastAttachment: 'request.file',
};

/** The runtime configuration is abandoned after this long. */
export const RUNTIME_CONFIG_TIMEOUT_MS = 3000;

/** Headers of one operation by the rules above (the caller may add more). */
export function operationHeaders(operationName: string): Record<string, string> {
  if (NO_AUTH_OPERATIONS.has(operationName) || operationName === 'RuntimeConfig') {
    return { [NO_AUTH_HEADER]: 'true' };
  }
  if (operationName === 'tokenCheck') return { [SKIP_TOKEN_GUARD_HEADER]: 'true' };
  return {};
}
