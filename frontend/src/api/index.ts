export * from './environment';
export * from './versionInfo';
export * from './deviceData';
export { getCommonHeaders, newTraceId } from './commonHeaders';
export { registerSessionAccess, type SessionAccess } from './sessionAccess';
export { ApiClient, apiClient, type ApiRequestInit } from './apiClient';
export { parseJsonTolerant } from './jsonTolerant';
export { ServerError, HttpStatusError, SESSION_INVALID, SESSION_NOT_READY } from './errors';
export {
  isSessionLossError,
  handleSessionLoss,
  throwEnvelopeError,
  forceLogout,
  takeForceOfflineReason,
  FORCE_OFFLINE_REASON_KEY,
  type Envelope,
} from './sessionLoss';
export { SessionGuard, sessionGuard, setTokenValidator, ensureSessionValid, awaitSessionGuard } from './sessionGuard';
export { graphqlRequest, graphqlMultipartRequest, createGraphqlClient } from './graphqlClient';
export { runtimeConfigLoader, webHost, type RuntimeConfig } from './runtimeConfig';
export * from './rest/messageUpload';
export * from './rest/fileDownload';
export * from './rest/stickerPackage';
export * from './rest/themes';
export * from './dataClient';
