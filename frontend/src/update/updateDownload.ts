// The download button of the update dialog: the file's address, then the shell's download and
// installer start (the shell quits shortly after).
import { getDownloadTarget } from '@/api';
import { createLogger } from '@/lib/logger';
import { downloadAndOpenUpdateInstaller, type DownloadedFile } from '@/shell';
import type { UpdatePrompt } from './updatePromptStore';

const log = createLogger('DesktopUpdate');

function hostAndPath(url: string): { host: string; path: string } {
  try {
    const parsed = new URL(url);
    return { host: parsed.host, path: parsed.pathname };
  } catch {
    return { host: 'invalid-url', path: '' };
  }
}

export async function downloadUpdate(prompt: UpdatePrompt): Promise<DownloadedFile> {
  log.info('event=download-click', {
    currentVersion: prompt.currentVersion,
    targetVersion: prompt.version,
    fileId: prompt.fileId,
  });
  const fileId = (prompt.fileId ?? '').trim();
  if (!fileId) throw new Error('fileId 不可為空');
  log.info('event=download-start', { fileId });
  const target = await getDownloadTarget(fileId);
  log.info('event=redirect-url-resolved', hostAndPath(target.url));
  log.info('event=native-download-open-start', { targetVersion: prompt.version });
  try {
    // The digest of the version check, not of the download's own answer: the shell checks the
    // package against what the release says it is.
    const file = await downloadAndOpenUpdateInstaller(
      target.url,
      prompt.version,
      prompt.sha256 ?? undefined,
    );
    log.info('event=native-download-open-success', { fileName: file.fileName, path: file.path });
    return file;
  } catch (error) {
    log.error('event=native-download-open-error', error);
    throw error;
  }
}

/** ".deb" is installed by the shell's helper; anything else is for the user to install. */
export function isAutoInstallName(fileName: string): boolean {
  return /\.(deb|pkg|exe|msi)$/i.test(fileName);
}
