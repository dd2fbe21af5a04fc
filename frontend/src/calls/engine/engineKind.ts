// Which engine a call runs on: natively in the desktop shell, else livekit-client in the page.
import { detectDesktopPlatform, isDesktopShell } from '@/shell';
import type { CallEngineKind } from './callEngineTypes';

export function detectCallEngineKind(
  insideShell: boolean = isDesktopShell(),
  userAgent: string = typeof navigator === 'undefined' ? '' : navigator.userAgent,
): CallEngineKind {
  if (!insideShell) return 'web';
  if (/Macintosh|Mac OS X/.test(userAgent)) return 'native-mac';
  if (/Windows NT/.test(userAgent)) return 'native-windows';
  if (detectDesktopPlatform(userAgent) === 'linux') return 'native-linux';
  return 'web';
}
