// The shell's log and the device description.
import { errorMessage, invokeRequired, isDesktopShell } from './invoker';
import type { DesktopDeviceInfo } from './shellTypes';

export async function logFrontend(level: string, message: string, timestamp: number): Promise<void> {
  if (!isDesktopShell()) return;
  await invokeRequired('log_frontend', { level, message, timestamp });
}

/** The end of the shell's main log; null outside the shell, an explanatory text on failure. */
export async function readLogTail(lines = 200): Promise<string | null> {
  if (!isDesktopShell()) return null;
  try {
    return await invokeRequired('read_log_tail', { lines });
  } catch (error) {
    return `讀取後端日誌失敗：${errorMessage(error)}`;
  }
}

export async function getDesktopDeviceInfo(): Promise<DesktopDeviceInfo | null> {
  if (!isDesktopShell()) return null;
  return invokeRequired('get_desktop_device_info');
}
