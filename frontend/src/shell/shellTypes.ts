// Records that cross the command boundary between the pages and the desktop shell.

export type DesktopSettingResult = { ok: true } | { ok: false; error: string };

export interface TaskbarHiddenState {
  hidden: boolean;
}

export type NotificationPermissionState =
  | 'granted'
  | 'denied'
  | 'prompt'
  | 'prompt-with-rationale'
  | 'unsupported'
  | (string & {});

export interface MessageNotificationPayload {
  title: string;
  body: string;
  roomId?: string;
  messageId?: string;
}

export interface NotificationClick {
  roomId: string;
  messageId?: string;
}

export interface DesktopDeviceInfo {
  deviceName: string;
  deviceType: string;
  osType: string;
  uniqueId: string;
}

export interface HttpRequest {
  url: string;
  method: string;
  headers?: Record<string, string> | null;
  body?: string | null;
}

export interface HttpResponse {
  status: number;
  statusText: string;
  headers: Record<string, string>;
  body: string;
}

export interface WrappedDbParam {
  __lumoDbParam: 'string';
  encoding: 'base64';
  value: string;
}

export type DbRow = Record<string, unknown>;

export interface DbBatchStatement {
  sql: string;
  params?: readonly unknown[];
}

export interface DownloadedFile {
  path: string;
  fileName: string;
}

export interface InstalledDesktopVersion {
  appPath: string;
  version: string;
  build: string | null;
  fullVersion: string;
}

export interface MediaFileForUpload {
  name: string;
  mimeType: string;
  size: number;
  extension: string;
  base64: string;
}

export type MediaFileReadResult =
  | { status: 'unsupported' }
  | { status: 'ok'; file: MediaFileForUpload };

export interface MainWindowContentLayoutInset {
  top: number;
  right: number;
  bottom: number;
  left: number;
}

export interface ScreenshotDisplay {
  id: string;
  name: string | null;
  x: number;
  y: number;
  width: number;
  height: number;
  logicalWidth: number;
  logicalHeight: number;
  scaleFactor: number;
}

export interface ScreenshotSession {
  sessionId: string;
  displays: ScreenshotDisplay[];
}

export interface ScreenshotRect {
  x: number;
  y: number;
  width: number;
  height: number;
}

export interface ScreenshotPoint {
  x: number;
  y: number;
}

export type ScreenshotAnnotation =
  | {
      type: 'arrow' | 'line' | 'brush';
      points: ScreenshotPoint[];
      color: string;
      stroke_width: number;
    }
  | { type: 'rectangle'; rect: ScreenshotRect; color: string; stroke_width: number }
  | { type: 'text'; point: ScreenshotPoint; text: string; color: string; font_size: number }
  | { type: 'mosaic'; rect: ScreenshotRect; block_size: number };

export interface ScreenshotOverlayLabels {
  confirm?: string;
  cancel?: string;
  reset?: string;
  send?: string;
}

export type ScreenshotOverlayAnswer =
  | { status: 'cancelled' }
  | {
      status: 'confirmed';
      action: 'preview' | 'send';
      displayId: string;
      rect: ScreenshotRect;
      annotations: ScreenshotAnnotation[];
    };

export interface ScreenshotCaptureResult {
  dataUrl: string;
  blob: Blob;
  provider: 'lumo-desktop-native';
  needsOverlay: false;
  width: number;
  height: number;
}

/** What `read_image_clipboard` answers; older shells spell the keys in snake case. */
export interface ClipboardImagePayload {
  imageBase64?: string;
  image_base64?: string;
  mimeType?: string;
  mime_type?: string;
  width: number;
  height: number;
}

export interface ClipboardImage {
  file: File;
  base64: string;
  mimeType: string;
  width: number;
  height: number;
}

export interface ClipboardWriteFailure {
  message: string;
  isPermission: boolean;
  requiresSecureContext: boolean;
  cause: unknown;
}

export interface NativeCallJoinInput {
  livekitUrl: string;
  token: string;
  microphoneEnabled?: boolean;
  cameraEnabled?: boolean;
  participantIdentity?: string;
  participantName?: string;
}

export interface NativeCallEvent {
  type:
    | 'participantConnected'
    | 'participantDisconnected'
    | 'trackMuted'
    | 'trackUnmuted'
    | 'trackSubscribed'
    | 'trackUnsubscribed'
    | 'speakingChanged'
    | 'reconnecting'
    | 'reconnected'
    | 'disconnected';
  participantIdentity?: string | null;
  participantName?: string | null;
  trackSid?: string | null;
  trackKind?: 'audio' | 'video' | 'unknown' | null;
  source?: 'camera' | 'microphone' | 'screen_share' | 'unknown' | null;
  error?: string | null;
  reason?: string | null;
  isSpeaking?: boolean | null;
  isMuted?: boolean | null;
}

export interface NativeCallAudioDevice {
  id: string;
  label: string;
}

export interface NativeCallAudioDevices {
  inputDevices: NativeCallAudioDevice[];
  outputDevices: NativeCallAudioDevice[];
  selectedInputDeviceId: string | null;
  selectedOutputDeviceId: string | null;
}

export interface NativeCallScreenShareSource {
  id: string;
  kind: 'display' | 'window';
  name: string;
  detail: string | null;
  previewUrl: string | null;
}

export interface NativeCallScreenShareSourceSelection {
  id: string;
  kind: 'display' | 'window';
}

export interface NativeCallPresentationStageFrame {
  x: number;
  y: number;
  width: number;
  height: number;
  viewportWidth: number;
  viewportHeight: number;
}

export interface NativeCallCameraStageFrame extends NativeCallPresentationStageFrame {
  participantIdentity: string;
  mirrored: boolean;
  displayName: string;
  showDisplayName: boolean;
  microphoneEnabled: boolean | null;
  isSpeaking: boolean;
  isSharingScreen: boolean;
  recordingActive: boolean;
}

export interface NativeCallVideoFrame {
  trackSid: string;
  participantIdentity: string;
  source: string;
  width: number;
  height: number;
  dataUrl: string;
}

/** The request a mini-app page sends through the bridge (keys in the shell's order). */
export interface PexoBridgeRequest {
  __lumoPexoBridge: true;
  type: 'request';
  callbackId: string;
  method: string;
  /** null when the page sent none. */
  params: unknown;
}

/** The payload of the shell event "pexo-bridge-request", delivered to the main window. */
export interface PexoBridgeEnvelope {
  /** The requesting child web view: "pexo-child-" followed by its id. */
  sourceLabel: string;
  /** An opaque token: send it back unchanged with the answer. */
  requestKey: string;
  payload: PexoBridgeRequest;
}
