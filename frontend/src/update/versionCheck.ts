// The desktop update check: the remote CheckVersion answer, the current version (the running
// build or a newer installed copy), and the decision to prompt on start and on request.
import { toast } from 'sonner';
import { graphqlRequest } from '@/api/graphqlClient';
import { appVersionInfo, versionText } from '@/api/versionInfo';
import { applicationOperations } from '@/graphql/catalogue';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { getInstalledDesktopVersion } from '@/shell';
import { isNewerVersion } from './versionOrder';
import { useUpdatePromptStore, type UpdatePrompt } from './updatePromptStore';

const log = createLogger('DesktopUpdate');

export const VERSION_CHECK_COMPLETED_KEY = 'lumo-desktop-version-check-completed';

export interface VersionInfo {
  version?: string | null;
  upgradeKind?: string | null;
  description?: string | null;
  fileId?: string | null;
  sha256?: string | null;
}

export interface CheckVersionAnswer {
  success?: boolean;
  msg?: string | null;
  data?: VersionInfo | null;
}

export async function checkVersion(): Promise<CheckVersionAnswer> {
  const { operationName, query } = applicationOperations.checkVersion;
  let answer: Record<string, unknown>;
  try {
    answer = await graphqlRequest({ operationName, query, variables: {} });
  } catch (error) {
    log.error('error checkVersion', error);
    throw error;
  }
  log.info('response checkVersion', answer);
  const result = answer.checkVersion as CheckVersionAnswer | null | undefined;
  if (!result || typeof result !== 'object') return { success: false, msg: 'BFF 返回为空' };
  return result;
}

/** The running version, or the installed copy's when that one is newer. */
export async function resolveCurrentVersion(): Promise<string> {
  const running = versionText(appVersionInfo);
  const installed = await getInstalledDesktopVersion();
  if (installed && isNewerVersion(installed.fullVersion, running)) {
    log.info('event=version-check-current-resolved', {
      runningVersion: running,
      installedVersion: installed.fullVersion,
      appPath: installed.appPath,
    });
    return installed.fullVersion;
  }
  return running;
}

/** The prompt an answer calls for, or null when no newer version is offered. */
export function promptFor(answer: CheckVersionAnswer, currentVersion: string): UpdatePrompt | null {
  if (answer.success === false) return null;
  const version = typeof answer.data?.version === 'string' ? answer.data.version.trim() : '';
  if (!version || !isNewerVersion(version, currentVersion)) return null;
  return {
    currentVersion,
    version,
    upgradeKind: answer.data?.upgradeKind ?? null,
    description: answer.data?.description ?? null,
    fileId: answer.data?.fileId ?? null,
    sha256: typeof answer.data?.sha256 === 'string' ? answer.data.sha256.trim() || null : null,
  };
}

async function decide(source: 'startup' | 'manual'): Promise<UpdatePrompt | null> {
  const [answer, currentVersion] = await Promise.all([checkVersion(), resolveCurrentVersion()]);
  const prompt = promptFor(answer, currentVersion);
  log.info('event=version-check-decision', {
    source,
    currentVersion,
    latestVersion: answer.data?.version ?? null,
    shouldPrompt: prompt !== null,
    success: answer.success ?? null,
  });
  return prompt;
}

function completedThisSession(): boolean {
  try {
    return Boolean(globalThis.sessionStorage?.getItem(VERSION_CHECK_COMPLETED_KEY));
  } catch {
    return false;
  }
}

function markCompleted(): void {
  try {
    globalThis.sessionStorage?.setItem(VERSION_CHECK_COMPLETED_KEY, '1');
  } catch {
    // no session storage: the next login checks again
  }
}

let startupRun: Promise<void> | null = null;

/** At most once per browsing session; concurrent calls share one run. */
export function checkAndPromptOnStartup(): Promise<void> {
  if (completedThisSession()) return Promise.resolve();
  startupRun ??= (async () => {
    try {
      const prompt = await decide('startup');
      markCompleted();
      if (prompt) useUpdatePromptStore.getState().open(prompt);
    } catch (error) {
      log.warn('event=version-check-startup-error', error);
    } finally {
      startupRun = null;
    }
  })();
  return startupRun;
}

export async function checkAndPromptManually(): Promise<void> {
  try {
    const prompt = await decide('manual');
    if (prompt) useUpdatePromptStore.getState().open(prompt);
    else toast.success(translate('common:desktopUpdate.upToDate'));
  } catch (error) {
    log.warn('event=version-check-manual-error', error);
    toast.error(translate('common:desktopUpdate.errors.checkFailed'));
  }
}
