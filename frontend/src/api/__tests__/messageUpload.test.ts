import { afterEach, describe, expect, it, vi } from 'vitest';
import {
  clearLogEntries,
  getLogEntries,
  installConsoleLogger,
  uninstallConsoleLogger,
} from '@/lib/logger';
import { ServerError } from '../errors';
import { uploadMessageFile } from '../rest/messageUpload';

afterEach(() => {
  uninstallConsoleLogger();
  clearLogEntries();
  vi.unstubAllGlobals();
});

function answerWith(status: number, statusText: string, body: string) {
  vi.stubGlobal(
    'fetch',
    vi.fn(async () => new Response(body, { status, statusText })),
  );
}

async function uploadError(): Promise<ServerError> {
  const error = await uploadMessageFile({ file: new Blob(['x']), messageType: 'File' }).catch(
    (caught: unknown) => caught,
  );
  expect(error).toBeInstanceOf(ServerError);
  return error as ServerError;
}

describe('message upload failure', () => {
  it.each([
    ['a server message', 500, 'Internal Server Error', '{"message":"quota exceeded"}', 'quota exceeded'],
    ['a plain text body', 413, 'Payload Too Large', 'file too big', 'file too big'],
    ['an empty body', 502, 'Bad Gateway', '', null],
  ])(
    'with %s shows only the status and logs what the server said',
    async (_case, status, statusText, body, loggedText) => {
      installConsoleLogger();
      answerWith(status, statusText, body);
      const error = await uploadError();
      expect(error.message).toBe(`上传失败：${status} ${statusText}`);
      expect(error.status).toBe(status);
      const lines = getLogEntries()
        .filter((entry) => entry.message.startsWith('[MessageUpload]'))
        .map((entry) => [entry.level, entry.message.endsWith(` ${loggedText}`)]);
      expect(lines).toEqual(loggedText === null ? [] : [['warn', true]]);
    },
  );
});
