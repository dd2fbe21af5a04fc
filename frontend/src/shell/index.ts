// The front end's side of the contract with the desktop shell. Every other module reaches the shell
// through this index: presence, the command invoker, the window label, one thin wrapper per shell
// command, the shell events, the screenshot flow and the unread projection.
export type * from './shellTypes';
export {
  callCommand,
  type CommandAnswer,
  type CommandArgs,
  type ShellCommand,
  errorMessage,
  getShellInvoke,
  getWindowLabel,
  hasShellWindowApi,
  isDesktopShell,
  ShellUnavailableError,
  type ShellInvoke,
} from './invoker';
export * from './diagnostics';
export * from './logSink';
export * from './http';
export * from './database';
export * from './files';
export * from './desktopUpdate';
export * from './opener';
export * from './share';
export * from './secrets';
export * from './windows';
export * from './settings';
export * from './screenshot';
export * from './clipboard';
export * from './nativeCall';
export * from './pexoBridge';
export * from './currentWindow';
export * from './childWebviews';
export * from './overlayWindows';
export * from './deepLinks';
export * from './shellEvents';
export * from './screenshotFlow';
export * from './unreadProjection';
