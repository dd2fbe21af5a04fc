// The installed desktop version and the update installer.
import { invokeRequired, isDesktopShell } from './invoker';
import type { DownloadedFile, InstalledDesktopVersion } from './shellTypes';

export async function getInstalledDesktopVersion(): Promise<InstalledDesktopVersion | null> {
  if (!isDesktopShell()) return null;
  try {
    return (await invokeRequired<InstalledDesktopVersion | null>('get_installed_desktop_version')) ?? null;
  } catch {
    return null;
  }
}

export function downloadAndOpenUpdateInstaller(url: string, version: string): Promise<DownloadedFile> {
  return invokeRequired<DownloadedFile>('download_and_open_update_installer', { url, version });
}
