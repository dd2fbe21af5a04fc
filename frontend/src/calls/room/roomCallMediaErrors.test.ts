// The texts of failed camera, screen share and audio device switches.
import { describe, expect, it } from 'vitest';
import {
  audioDeviceErrorText,
  cameraErrorText,
  isCameraPermissionError,
  isSharePermissionRefusal,
  shareErrorText,
} from './roomCallMediaErrors';

const named = (name: string, message = '') => Object.assign(new Error(message), { name });

describe('camera failures', () => {
  it.each([
    [named('NotAllowedError'), true],
    [named('SecurityError'), true],
    [new Error('Permission denied'), true],
    [new Error('Camera access denied by policy'), true],
    [new Error('permission denied while capturing'), false],
    [new Error('Could not start video source'), false],
  ])('%s is a permission refusal: %s', (error, expected) => {
    expect(isCameraPermissionError(error)).toBe(expected);
  });

  it.each([
    [named('NotFoundError'), '未檢測到可用攝像頭，請連接或啟用攝像頭後重試'],
    [new Error('Requested device not found'), '未檢測到可用攝像頭，請連接或啟用攝像頭後重試'],
    [new Error('Permission dismissed'), '攝像頭權限未允許，請允許瀏覽器或系統攝像頭權限後重試'],
    [named('NotReadableError'), '攝像頭暫時不可用，請確認設備未被其他應用佔用後重試'],
    [
      new Error('Could not start video source'),
      '攝像頭暫時不可用，請確認設備未被其他應用佔用後重試',
    ],
    [new Error('boom'), '攝影機切換失敗'],
    ['not an error', '攝影機切換失敗'],
  ])('%s → %s', (error, text) => {
    expect(cameraErrorText(error)).toBe(text);
  });
});

describe('screen share failures', () => {
  it.each([
    [named('NotAllowedError'), true],
    [new Error('Permission denied'), true],
    [new Error('permission denied by system'), false],
  ])('%s is a silent refusal: %s', (error, expected) => {
    expect(isSharePermissionRefusal(error)).toBe(expected);
  });

  it.each([
    ['screen share source not found', '請先選擇要共享的螢幕或視窗'],
    ['Screen recording is not allowed', '請在系統設定允許螢幕錄製權限後重試'],
    ['permission denied by system', '請在系統設定允許螢幕錄製權限後重試'],
    ['capture failed', '螢幕採集啟動失敗，請稍後重試'],
    ['publish timed out', '螢幕共享發布失敗，請稍後重試'],
    ['', '螢幕共享切換失敗'],
  ])('%s → %s', (message, text) => {
    expect(shareErrorText(new Error(message))).toBe(text);
  });
});

describe('audio device failures', () => {
  it.each([
    ['audioinput', 'setSinkId is not supported', '麥克風切換失敗'],
    ['audiooutput', 'setSinkId failed', '目前不支援在應用內切換音頻輸出，請在系統聲音設定中切換'],
    ['audiooutput', 'device gone', '音頻輸出切換失敗'],
  ] as const)('%s: %s → %s', (kind, message, text) => {
    expect(audioDeviceErrorText(kind, new Error(message))).toBe(text);
  });
});
