// Where the platform's servers are. Hosts are build settings, one value per environment; a build
// without them points every environment at the dev platform server on loopback.
export const ENVIRONMENT_NAMES = ['dev', 'local', 'qa', 'uat', 'prod'] as const;
export type EnvironmentName = (typeof ENVIRONMENT_NAMES)[number];

export const RUNTIME_ENV_STORAGE_KEY = 'lumo:runtime-app-env';
/** The dev platform server a build without hosts talks to, unless its shell names another one. */
export const DEFAULT_DEV_PLATFORM_ORIGIN = 'http://127.0.0.1:4180';
export const SOCKET_PATH = '/socketio/socket.io';

export interface EnvironmentRow {
  apiBaseUrl: string;
  bffBaseUrl: string;
  lineChannelId: string;
  lineRedirectUri: string;
  socketUrl: string;
  socketPath: string;
}

export interface AppEnvironment extends EnvironmentRow {
  buildAppEnv: EnvironmentName;
  appEnv: EnvironmentName;
  dataMode: 'sqlite' | 'real';
  enablePhoneLogin: boolean;
}

/** The build's settings (Vite env variables in the app; plain objects in tests). */
export type BuildSettings = Readonly<Record<string, string | boolean | undefined>>;

function setting(build: BuildSettings, key: string): string {
  const value = build[key];
  return typeof value === 'string' ? value.trim() : '';
}

export function normalizeEnvironmentName(value: string | null | undefined): EnvironmentName {
  const name = (value ?? '').trim().toLowerCase();
  if (name === 'local' || name === 'dev-local') return 'local';
  if (name === 'qa' || name === 'staging') return 'qa';
  if (name === 'uat') return 'uat';
  if (name === 'prod' || name === 'production') return 'prod';
  return 'dev';
}

export function isEnvironmentName(value: unknown): value is EnvironmentName {
  return typeof value === 'string' && (ENVIRONMENT_NAMES as readonly string[]).includes(value);
}

export function parseBooleanFlag(value: string): boolean {
  return ['true', '1', 'yes', 'on'].includes(value.trim().toLowerCase());
}

const trimTrailingSlashes = (value: string) => value.replace(/\/+$/, '');

/** The build setting of one environment's host, e.g. VITE_LUMO_QA_API_ORIGIN. */
function hostSetting(build: BuildSettings, env: EnvironmentName, kind: string): string {
  return trimTrailingSlashes(setting(build, `VITE_LUMO_${env.toUpperCase()}_${kind}`));
}

export function environmentRow(build: BuildSettings, env: EnvironmentName): EnvironmentRow {
  const apiOrigin = hostSetting(build, env, 'API_ORIGIN') || DEV_PLATFORM_ORIGIN;
  const bffOrigin = hostSetting(build, env, 'BFF_ORIGIN') || DEV_PLATFORM_ORIGIN;
  const webOrigin = webHostSetting(build, env === 'local' ? 'dev' : env);
  const redirectScheme = setting(build, 'VITE_LUMO_LOCAL_REDIRECT_SCHEME') || 'lumo-desktop';
  return {
    apiBaseUrl: apiOrigin,
    bffBaseUrl: `${bffOrigin}/graphql`,
    lineChannelId: setting(build, `VITE_LUMO_${env.toUpperCase()}_LINE_CHANNEL_ID`),
    lineRedirectUri: env === 'local' ? `${redirectScheme}://localhost/callback` : `${webOrigin}/callback`,
    socketUrl: `${apiOrigin}/lumo`,
    socketPath: SOCKET_PATH,
  };
}

function webHostSetting(build: BuildSettings, env: EnvironmentName): string {
  return hostSetting(build, env, 'WEB_ORIGIN') || DEV_PLATFORM_ORIGIN;
}

/**
 * Web host for login QR codes and invite links by environment: "local" uses the dev host,
 * an unknown name the prod host.
 */
export function webHostForEnvironment(build: BuildSettings, env: string): string {
  if (env === 'local') return webHostSetting(build, 'dev');
  return webHostSetting(build, isEnvironmentName(env) ? env : 'prod');
}

export function buildEnvironmentName(build: BuildSettings): EnvironmentName {
  return normalizeEnvironmentName(
    setting(build, 'VITE_LUMO_ENV') || setting(build, 'VITE_APP_ENV') || setting(build, 'MODE'),
  );
}

export function resolveAppEnvironment(build: BuildSettings, storedOverride: string | null): AppEnvironment {
  const buildAppEnv = buildEnvironmentName(build);
  const override = isEnvironmentName(storedOverride) ? storedOverride : null;
  const appEnv = buildAppEnv === 'prod' ? 'prod' : (override ?? buildAppEnv);
  const row = environmentRow(build, appEnv);
  const explicit = (key: string) => setting(build, key);
  const explicitBff = explicit('VITE_BFF_GRAPHQL_URL') || (explicit('VITE_BFF_BASE_URL') && `${trimTrailingSlashes(explicit('VITE_BFF_BASE_URL'))}/graphql`);
  return {
    buildAppEnv,
    appEnv,
    dataMode: explicit('VITE_DATA_MODE').toLowerCase() === 'sqlite' ? 'sqlite' : 'real',
    enablePhoneLogin: parseBooleanFlag(explicit('VITE_ENABLE_PHONE_LOGIN')),
    apiBaseUrl: trimTrailingSlashes(explicit('VITE_API_BASE_URL') || row.apiBaseUrl),
    bffBaseUrl: explicitBff || row.bffBaseUrl,
    lineChannelId: explicit('VITE_LINE_CHANNEL_ID') || row.lineChannelId,
    lineRedirectUri: explicit('VITE_LINE_REDIRECT_URI') || row.lineRedirectUri,
    socketUrl: trimTrailingSlashes(explicit('VITE_SOCKET_URL') || row.socketUrl),
    socketPath: explicit('VITE_SOCKET_PATH') || row.socketPath,
  };
}

function readStoredOverride(): string | null {
  try {
    return globalThis.localStorage?.getItem(RUNTIME_ENV_STORAGE_KEY) ?? null;
  } catch {
    return null;
  }
}

/** Stores a valid environment name, removes the key for anything else. The caller reloads. */
export function writeRuntimeEnvironmentOverride(value: string | null): void {
  if (isEnvironmentName(value)) globalThis.localStorage?.setItem(RUNTIME_ENV_STORAGE_KEY, value);
  else globalThis.localStorage?.removeItem(RUNTIME_ENV_STORAGE_KEY);
}

export const buildSettings: BuildSettings = import.meta.env as unknown as BuildSettings;

const LOOPBACK_ORIGIN = /^http:\/\/(?:127\.0\.0\.1|localhost):[1-9]\d{0,4}$/;

/**
 * The dev platform's origin: the shell of a test or development build may name another loopback
 * server at run time (`given`, from LUMO_DEV_PLATFORM_ORIGIN), so that runs side by side each talk
 * to their own. A production build, or anything but a loopback http origin, keeps the default.
 */
export function devPlatformOrigin(build: BuildSettings, given: unknown): string {
  if (setting(build, 'VITE_LUMO_BUILD_PROFILE') === 'production') return DEFAULT_DEV_PLATFORM_ORIGIN;
  if (typeof given !== 'string' || !LOOPBACK_ORIGIN.test(given) || Number(given.slice(given.lastIndexOf(':') + 1)) > 65535) {
    return DEFAULT_DEV_PLATFORM_ORIGIN;
  }
  return given;
}

export const DEV_PLATFORM_ORIGIN = devPlatformOrigin(
  buildSettings,
  (globalThis as { __LUMO_DEV_PLATFORM_ORIGIN__?: unknown }).__LUMO_DEV_PLATFORM_ORIGIN__,
);

/** Resolved once when the module loads; changing environment means storing the override and reloading. */
export const appEnvironment: AppEnvironment = resolveAppEnvironment(buildSettings, readStoredOverride());

/** Origins that may receive the session headers: the API and the GraphQL gateway hosts. */
export function platformOrigins(env: AppEnvironment = appEnvironment): ReadonlySet<string> {
  const origins = new Set<string>();
  for (const url of [env.apiBaseUrl, env.bffBaseUrl]) {
    try {
      origins.add(new URL(url).origin);
    } catch {
      // an unparsable setting names no origin
    }
  }
  return origins;
}
