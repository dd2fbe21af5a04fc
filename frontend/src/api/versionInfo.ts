// The build number is one file, which the shell's build reads too.
import buildNumber from '../../shell/build-number.txt?raw';
import { buildSettings } from './environment';

export interface AppVersionInfo {
  appName: string;
  appId: string;
  version: string;
  build: string;
}

export const appVersionInfo: AppVersionInfo = {
  appName: 'Lumo Desktop',
  appId: String(buildSettings.VITE_APP_BUNDLE_ID ?? '').trim() || 'com.lumo.desktop',
  version: '5.1.16',
  build: buildNumber.trim(),
};

// digits separated by full stops, then one or more "-<letter or digit>..." parts
const VERSION_WITH_SUFFIX = /^\d+(?:\.\d+)*(?:-[A-Za-z0-9][A-Za-z0-9._]*)+$/;

/** The version text sent to the server. */
export function versionText(info: AppVersionInfo = appVersionInfo): string {
  const build = info.build.trim();
  if (!build || build === 'N/A' || VERSION_WITH_SUFFIX.test(info.version)) return info.version;
  return `${info.version}-${build}`;
}
