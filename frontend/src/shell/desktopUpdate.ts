// The installed desktop version and the update installer.
import { invokeRequired, isDesktopShell, type CommandArgs } from './invoker';
import type { DownloadedFile, InstalledDesktopVersion } from './shellTypes';

export async function getInstalledDesktopVersion(): Promise<InstalledDesktopVersion | null> {
  if (!isDesktopShell()) return null;
  try {
    return (await invokeRequired('get_installed_desktop_version')) ?? null;
  } catch {
    return null;
  }
}

/** `sha256` is the version check's digest of the package; the shell refuses a package without one. */
export function downloadAndOpenUpdateInstaller(
  url: string,
  version: string,
  sha256?: string,
): Promise<DownloadedFile> {
  const args: CommandArgs<'download_and_open_update_installer'> = { url, version };
  if (sha256) args.sha256 = sha256;
  return invokeRequired('download_and_open_update_installer', args);
}
