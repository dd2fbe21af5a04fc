import { afterEach, describe, expect, it, vi } from 'vitest';
import { registerShellLogSink } from '@/shell';
import { installFakeShell } from '@/test/fakeShell';
import {
  LOG_BUFFER_LIMIT,
  NO_LOGS_AVAILABLE,
  buildLogSnapshot,
  clearLogEntries,
  createLogger,
  formatLogMessage,
  getLogEntries,
  installConsoleLogger,
  redactSecrets,
  setLogSink,
  uninstallConsoleLogger,
  type LogSink,
} from './logger';

const flush = () => new Promise((resolve) => setTimeout(resolve, 0));

afterEach(() => {
  uninstallConsoleLogger();
  clearLogEntries();
  setLogSink(null);
});

function silenceConsole() {
  for (const method of ['log', 'debug', 'info', 'warn', 'error'] as const) {
    vi.spyOn(console, method).mockImplementation(() => undefined);
  }
}

describe('formatLogMessage', () => {
  const circular: Record<string, unknown> = {};
  circular.self = circular;
  const error = new Error('bad');
  error.stack = 'Error: bad\n    at here';
  it.each([
    [['a', 'b'], 'a b'],
    [[1, true, null, undefined], '1 true null undefined'],
    [[{ a: 1 }, [2]], '{"a":1} [2]'],
    [[error], 'Error: bad\n    at here'],
    [[circular], '[object Object]'],
  ])('formats %j', (args, expected) => {
    expect(formatLogMessage(args)).toBe(expected);
  });
});

describe('installConsoleLogger', () => {
  it.each([
    ['log', 'info'],
    ['debug', 'debug'],
    ['info', 'info'],
    ['warn', 'warn'],
    ['error', 'error'],
  ] as const)('records console.%s at level %s', (method, level) => {
    silenceConsole();
    installConsoleLogger();
    console[method]('hello', 42);
    expect(getLogEntries().at(-1)).toMatchObject({ level, message: 'hello 42' });
  });

  it('keeps only the latest entries', () => {
    silenceConsole();
    installConsoleLogger();
    for (let i = 0; i < LOG_BUFFER_LIMIT + 5; i += 1) console.info(`line ${i}`);
    const entries = getLogEntries();
    expect(entries).toHaveLength(LOG_BUFFER_LIMIT);
    expect(entries[0]?.message).toBe('line 5');
    expect(entries.at(-1)?.message).toBe(`line ${LOG_BUFFER_LIMIT + 4}`);
  });

  it('forwards entries to the shell with their level and time, secrets redacted', async () => {
    silenceConsole();
    const shell = await installFakeShell({ commands: { log_frontend: () => null } });
    registerShellLogSink();
    installConsoleLogger();
    console.warn('[Auth] login', { token: 'abc123', userId: 'u1' });
    await flush();
    const [call] = shell.commandCalls('log_frontend');
    expect(call?.args).toMatchObject({
      level: 'warn',
      message: '[Auth] login {"token":"[REDACTED]","userId":"u1"}',
    });
    expect(typeof call?.args?.timestamp).toBe('number');
    expect(getLogEntries().at(-1)?.message).toBe('[Auth] login {"token":"abc123","userId":"u1"}');
  });

  it('warns once through the unwrapped console when forwarding fails, without recursion', async () => {
    const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
    vi.spyOn(console, 'info').mockImplementation(() => undefined);
    const shell = await installFakeShell({
      commands: {
        log_frontend: () => {
          throw 'log sink closed';
        },
      },
    });
    registerShellLogSink();
    installConsoleLogger();
    console.info('one line');
    await flush();
    await flush();
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn).toHaveBeenCalledWith('[Logger] 後端日誌寫入失敗：', 'log sink closed');
    expect(shell.commandCalls('log_frontend')).toHaveLength(1);
    expect(getLogEntries().map((entry) => entry.message)).toEqual(['one line']);
  });

  it('sends nothing outside the shell', async () => {
    silenceConsole();
    registerShellLogSink();
    installConsoleLogger();
    console.error('browser only');
    await flush();
    expect(getLogEntries()).toHaveLength(1);
  });

  it('forwards to the sink registered at the time of each line, and to none without one', async () => {
    silenceConsole();
    const written: string[] = [];
    const sink: LogSink = {
      write: async (level, message) => {
        written.push(`${level} ${message}`);
      },
      readTail: async () => null,
    };
    installConsoleLogger();
    console.info('before');
    setLogSink(sink);
    console.warn('during', { password: 'p' });
    setLogSink(null);
    console.info('after');
    expect(written).toEqual(['warn during {"password":"[REDACTED]"}']);
    expect(getLogEntries().map((entry) => entry.message)).toEqual([
      'before',
      'during {"password":"p"}',
      'after',
    ]);
  });
});

describe('redactSecrets', () => {
  it.each([
    ['{"token":"abc","name":"n"}', '{"token":"[REDACTED]","name":"n"}'],
    ['{\\"satoken\\":\\"xyz\\"}', '{\\"satoken\\":\\"[REDACTED]\\"}'],
    ['url?tokenId=t-1&x=2', 'url?tokenId=[REDACTED]&x=2'],
    ['Authorization: Bearer eyJhbGciOi', 'Authorization: [REDACTED]'],
    ["password='p@ss w'", "password='[REDACTED]'"],
    [
      '{"accessToken": "a", "refreshToken":"b"}',
      '{"accessToken": "[REDACTED]", "refreshToken":"[REDACTED]"}',
    ],
    ['token expired for user', 'token expired for user'],
    ['tokens=3 mytoken=4', 'tokens=3 mytoken=[REDACTED]'],
    // Every key ending in token, secret or password, in any letter case.
    [
      '{"authToken":"a1","onceToken":"o2","sessionToken":"s3"}',
      '{"authToken":"[REDACTED]","onceToken":"[REDACTED]","sessionToken":"[REDACTED]"}',
    ],
    ['SESSION_TOKEN=abc APP_SECRET=def', 'SESSION_TOKEN=[REDACTED] APP_SECRET=[REDACTED]'],
    [
      "{clientSecret: 'c', dbPassword: 'p'}",
      "{clientSecret: '[REDACTED]', dbPassword: '[REDACTED]'}",
    ],
    ['x-auth-token: t9 next', 'x-auth-token: [REDACTED] next'],
    [
      '{"authTokenType":"Bearer","secretary":"Amy"}',
      '{"authTokenType":"Bearer","secretary":"Amy"}',
    ],
    [
      'https://h/cb?onceToken=o&appSecret=s&userPassword=p&page=1',
      'https://h/cb?onceToken=[REDACTED]&appSecret=[REDACTED]&userPassword=[REDACTED]&page=1',
    ],
    [
      'GET https://u:p@api.example/v1?access_token=a&page=2&sign=9f failed',
      'GET https://api.example/v1?access_token=[REDACTED]&page=2&sign=[REDACTED] failed',
    ],
    ['"wss://h/lumo?EIO=4&satoken=s"', '"wss://h/lumo?EIO=4&satoken=[REDACTED]"'],
    ['https://h/?x-amz-security-token=q&a=1', 'https://h/?x-amz-security-token=[REDACTED]&a=1'],
    ['https://h/cb#access_token=t&state=1', 'https://h/cb#access_token=[REDACTED]&state=1'],
  ])('redacts %s', (input, expected) => {
    expect(redactSecrets(input)).toBe(expected);
  });
});

describe('createLogger', () => {
  it.each([
    ['ChatWindow', '[ChatWindow]'],
    ['  [DesktopUpdate] ', '[DesktopUpdate]'],
    ['   ', '[App]'],
  ])('prefixes lines of %j with %s', (name, prefix) => {
    const info = vi.spyOn(console, 'info').mockImplementation(() => undefined);
    createLogger(name).info('started', 1);
    expect(info).toHaveBeenCalledWith(prefix, 'started', 1);
  });
});

describe('buildLogSnapshot', () => {
  it('says so when there is nothing', async () => {
    expect(await buildLogSnapshot()).toBe(NO_LOGS_AVAILABLE);
  });

  it('joins the front-end and back-end sections', async () => {
    silenceConsole();
    await installFakeShell({
      commands: { log_frontend: () => null, read_log_tail: () => 'backend line' },
    });
    registerShellLogSink();
    installConsoleLogger();
    vi.spyOn(Date, 'now').mockReturnValue(Date.UTC(2026, 0, 2, 3, 4, 5));
    console.error('front line');
    expect(await buildLogSnapshot()).toBe(
      '=== Frontend Logs ===\n2026-01-02T03:04:05.000Z [error] front line\n\n=== Backend Logs ===\nbackend line',
    );
  });
});
