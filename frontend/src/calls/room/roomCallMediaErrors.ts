// What a failed media action in the call window tells the user: the camera, the screen share and
// the audio devices.

interface ErrorFacts {
  name: string;
  message: string;
}

function factsOf(error: unknown): ErrorFacts {
  if (error instanceof Error || (typeof error === 'object' && error !== null)) {
    const record = error as { name?: unknown; message?: unknown };
    return {
      name: typeof record.name === 'string' ? record.name.toLowerCase() : '',
      message: typeof record.message === 'string' ? record.message.trim() : '',
    };
  }
  return { name: '', message: typeof error === 'string' ? error.trim() : '' };
}

const CAMERA_PERMISSION_WORDS = [
  'permission denied by user',
  'permission dismissed',
  'not allowed',
  'permission denied by system',
  'camera access denied',
  'camera permission denied',
  'video permission denied',
];
const NO_DEVICE_WORDS = ['requested device not found', 'device not found', 'no devices found'];

export const NO_CAMERA_TEXT = '未檢測到可用攝像頭，請連接或啟用攝像頭後重試';

/** A refusal of camera access by the user or the system. */
export function isCameraPermissionError(error: unknown): boolean {
  const { name, message } = factsOf(error);
  const lower = message.toLowerCase();
  return (
    name === 'notallowederror' ||
    name === 'securityerror' ||
    lower === 'permission denied' ||
    CAMERA_PERMISSION_WORDS.some((word) => lower.includes(word))
  );
}

/** The toast of a failed camera switch that does not open the permission dialog. */
export function cameraErrorText(error: unknown): string {
  const { name, message } = factsOf(error);
  const lower = message.toLowerCase();
  if (name === 'notfounderror' || NO_DEVICE_WORDS.some((word) => lower.includes(word)))
    return NO_CAMERA_TEXT;
  if (isCameraPermissionError(error)) return '攝像頭權限未允許，請允許瀏覽器或系統攝像頭權限後重試';
  if (lower.includes('could not start video source') || name === 'notreadableerror')
    return '攝像頭暫時不可用，請確認設備未被其他應用佔用後重試';
  return '攝影機切換失敗';
}

/** A refusal to share the screen while starting: the user said no, nothing to tell. */
export function isSharePermissionRefusal(error: unknown): boolean {
  const { name, message } = factsOf(error);
  const lower = message.toLowerCase();
  return (
    name === 'notallowederror' ||
    lower.includes('permission denied by user') ||
    lower.includes('permission dismissed') ||
    lower === 'permission denied'
  );
}

const SHARE_TEXTS: readonly [readonly string[], string][] = [
  [
    ['screen share source is required', 'screen share source not found'],
    '請先選擇要共享的螢幕或視窗',
  ],
  [['screen recording', 'permission denied'], '請在系統設定允許螢幕錄製權限後重試'],
  [['capture', 'screen share set'], '螢幕採集啟動失敗，請稍後重試'],
  [['publish'], '螢幕共享發布失敗，請稍後重試'],
];

export function shareErrorText(error: unknown): string {
  const lower = factsOf(error).message.toLowerCase();
  return (
    SHARE_TEXTS.find(([words]) => words.some((word) => lower.includes(word)))?.[1] ??
    '螢幕共享切換失敗'
  );
}

const OUTPUT_UNSUPPORTED_WORDS = [
  'cannot switch audio output',
  'browser does not support',
  'setsinkid',
  'not support',
];

export function audioDeviceErrorText(kind: 'audioinput' | 'audiooutput', error: unknown): string {
  if (kind === 'audioinput') return '麥克風切換失敗';
  const lower = factsOf(error).message.toLowerCase();
  return OUTPUT_UNSUPPORTED_WORDS.some((word) => lower.includes(word))
    ? '目前不支援在應用內切換音頻輸出，請在系統聲音設定中切換'
    : '音頻輸出切換失敗';
}
