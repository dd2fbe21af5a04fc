// The front end's logger: prefixed module loggers over the console, a 200-entry memory buffer of
// recent lines, and forwarding of every line into a sink beyond the page (the shell registers its
// log as that sink at start).

export type LogLevel = 'debug' | 'info' | 'warn' | 'error';

export interface LogEntry {
  level: LogLevel;
  message: string;
  timestamp: number;
}

export const LOG_BUFFER_LIMIT = 200;

const buffer: LogEntry[] = [];

export function getLogEntries(): readonly LogEntry[] {
  return buffer;
}

export function clearLogEntries(): void {
  buffer.length = 0;
}

function formatArg(arg: unknown): string {
  if (arg instanceof Error) return arg.stack || arg.message;
  if (typeof arg === 'string') return arg;
  if (
    typeof arg === 'number' ||
    typeof arg === 'boolean' ||
    typeof arg === 'bigint' ||
    arg === null ||
    arg === undefined
  ) {
    return String(arg);
  }
  try {
    const json = JSON.stringify(arg);
    return json === undefined ? String(arg) : json;
  } catch {
    return String(arg);
  }
}

/** Joins console arguments into one log message. */
export function formatLogMessage(args: readonly unknown[]): string {
  return args.map(formatArg).join(' ');
}

// Credential keys: any name ending in "token", "secret" or "password" in any letter case
// (authToken, onceToken, sessionToken, satoken, channelSecret, x-auth-token...), and the few
// credential names that end otherwise.
const SECRET_KEYS = ['[\\w-]*(?:token|secret|password)', 'tokenId', 'Authorization'].join('|');

const SECRET_PATTERN = new RegExp(
  `(\\\\?["']?)\\b(${SECRET_KEYS})\\1(\\s*[:=]\\s*)(\\\\?"(?:[^"\\\\]|\\\\.)*?\\\\?"|'(?:[^'\\\\]|\\\\.)*'|(?:Bearer\\s+)?[^\\s,;&"'}\\]]+)`,
  'gi',
);

export const REDACTED = '[REDACTED]';

const URL_PATTERN = /\b([a-z][a-z0-9+.-]*:\/\/)([^\s"'<>`\\]*)/gi;

/** A query or fragment parameter whose value is a credential (access_token, satoken, sign...). */
function isSecretParameter(name: string): boolean {
  const lowered = name.toLowerCase();
  return (
    ['sign', 'signature', 'tokenid'].includes(lowered) ||
    /(?:token|secret|password|signature)$/.test(lowered)
  );
}

function redactParameters(parameters: string): string {
  return parameters
    .split('&')
    .map((pair) => {
      const equals = pair.indexOf('=');
      return equals >= 0 && isSecretParameter(pair.slice(0, equals))
        ? `${pair.slice(0, equals + 1)}${REDACTED}`
        : pair;
    })
    .join('&');
}

/** Every URL of a log text without user information and without token-bearing parameter values. */
export function redactUrls(message: string): string {
  return message.replace(URL_PATTERN, (_match, scheme: string, rest: string) => {
    const authorityEnd = rest.search(/[/?#]/);
    const authority = authorityEnd < 0 ? rest : rest.slice(0, authorityEnd);
    let tail = authorityEnd < 0 ? '' : rest.slice(authorityEnd);
    const host = authority.slice(authority.lastIndexOf('@') + 1);
    const fragmentAt = tail.indexOf('#');
    let fragment = '';
    if (fragmentAt >= 0) {
      fragment = `#${redactParameters(tail.slice(fragmentAt + 1))}`;
      tail = tail.slice(0, fragmentAt);
    }
    const queryAt = tail.indexOf('?');
    if (queryAt >= 0)
      tail = `${tail.slice(0, queryAt)}?${redactParameters(tail.slice(queryAt + 1))}`;
    return `${scheme}${host}${tail}${fragment}`;
  });
}

/** Replaces the values of credential keys (token, password, Authorization...) and the secrets of URLs in a log text. */
export function redactSecrets(message: string): string {
  const keysRedacted = message.replace(
    SECRET_PATTERN,
    (_match, quote: string, key: string, separator: string, value: string) => {
      const quoted = value.match(/^(\\?["'])/);
      const replacement = quoted ? `${quoted[1]}${REDACTED}${quoted[1]}` : REDACTED;
      return `${quote}${key}${quote}${separator}${replacement}`;
    },
  );
  return redactUrls(keysRedacted);
}

type ConsoleMethod = (...args: unknown[]) => void;

interface UnwrappedConsole {
  log: ConsoleMethod;
  debug: ConsoleMethod;
  info: ConsoleMethod;
  warn: ConsoleMethod;
  error: ConsoleMethod;
}

let unwrapped: UnwrappedConsole | null = null;

/** Where the lines go beyond the page, and where the end of that log is read back. */
export interface LogSink {
  /** Writes one line, its secrets already redacted. */
  write(level: LogLevel, message: string, timestamp: number): Promise<void>;
  /** The last lines of the log; null when there is none to read. */
  readTail(lines: number): Promise<string | null>;
}

let sink: LogSink | null = null;

/** The sink every line is forwarded to from now on; null forwards nothing. */
export function setLogSink(next: LogSink | null): void {
  sink = next;
}

function unwrappedWarn(): ConsoleMethod {
  return unwrapped?.warn ?? console.warn.bind(console);
}

function forward(entry: LogEntry): void {
  if (!sink) return;
  let sending: Promise<void>;
  try {
    sending = sink.write(entry.level, redactSecrets(entry.message), entry.timestamp);
  } catch (error) {
    sending = Promise.reject(error);
  }
  sending.catch((error: unknown) => {
    unwrappedWarn()('[Logger] 後端日誌寫入失敗：', error);
  });
}

/** Adds one entry to the buffer and forwards it to the sink. */
export function recordLogEntry(
  level: LogLevel,
  args: readonly unknown[],
  now = Date.now(),
): LogEntry {
  const entry: LogEntry = { level, message: formatLogMessage(args), timestamp: now };
  buffer.push(entry);
  if (buffer.length > LOG_BUFFER_LIMIT) buffer.splice(0, buffer.length - LOG_BUFFER_LIMIT);
  forward(entry);
  return entry;
}

const CONSOLE_LEVELS: ReadonlyArray<[keyof UnwrappedConsole, LogLevel]> = [
  ['log', 'info'],
  ['debug', 'debug'],
  ['info', 'info'],
  ['warn', 'warn'],
  ['error', 'error'],
];

/** Routes every console line through the buffer and the sink; installs once. */
export function installConsoleLogger(): void {
  if (unwrapped) return;
  const original: UnwrappedConsole = {
    log: console.log.bind(console),
    debug: console.debug.bind(console),
    info: console.info.bind(console),
    warn: console.warn.bind(console),
    error: console.error.bind(console),
  };
  unwrapped = original;
  for (const [method, level] of CONSOLE_LEVELS) {
    console[method] = (...args: unknown[]) => {
      original[method](...args);
      recordLogEntry(level, args);
    };
  }
}

/** Puts the console back as it was; for tests. */
export function uninstallConsoleLogger(): void {
  if (!unwrapped) return;
  for (const [method] of CONSOLE_LEVELS) console[method] = unwrapped[method];
  unwrapped = null;
}

export interface Logger {
  readonly prefix: string;
  debug(...args: unknown[]): void;
  info(...args: unknown[]): void;
  warn(...args: unknown[]): void;
  error(...args: unknown[]): void;
}

/** A module logger: every line starts with the module's name in square brackets. */
export function createLogger(name: string): Logger {
  const trimmed = name.trim();
  const prefix = !trimmed ? '[App]' : trimmed.startsWith('[') ? trimmed : `[${trimmed}]`;
  return {
    prefix,
    debug: (...args) => console.debug(prefix, ...args),
    info: (...args) => console.info(prefix, ...args),
    warn: (...args) => console.warn(prefix, ...args),
    error: (...args) => console.error(prefix, ...args),
  };
}

export const NO_LOGS_AVAILABLE = '暫無可用日誌。';

/** The buffered front-end lines and the end of the sink's log, for the error screen. */
export async function buildLogSnapshot(): Promise<string> {
  const sections: string[] = [];
  if (buffer.length > 0) {
    const lines = buffer.map(
      (entry) => `${new Date(entry.timestamp).toISOString()} [${entry.level}] ${entry.message}`,
    );
    sections.push(['=== Frontend Logs ===', ...lines].join('\n'));
  }
  const backend = sink ? await sink.readTail(LOG_BUFFER_LIMIT) : null;
  if (backend && backend.trim()) sections.push(['=== Backend Logs ===', backend].join('\n'));
  return sections.length > 0 ? sections.join('\n\n') : NO_LOGS_AVAILABLE;
}
