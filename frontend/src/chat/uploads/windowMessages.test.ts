// What a window lists: stored messages and upload tasks, hidden messages and service-room session
// events left out, and a sending task giving way once its message is in the list.
import { describe, expect, it } from 'vitest';
import type { ChatMessage } from '../chatTypes';
import type { UploadTask } from './uploadTasks';
import { uploadPercentOf, windowMessagesOf } from './windowMessages';

const message = (id: string, createdAt: number, patch: Partial<ChatMessage> = {}): ChatMessage => ({
  id,
  roomId: 'r',
  sender: 'customer',
  type: 'text',
  text: id,
  createdAt,
  status: 'sent',
  ...patch,
});

const task = (key: string, patch: Partial<UploadTask> = {}): UploadTask => ({
  key,
  roomId: 'r',
  fileName: 'a.png',
  fileSizeBytes: 10,
  mimeType: 'image/png',
  kind: 'image',
  previewUrl: `blob:${key}`,
  status: 'uploading',
  progress: { loaded: 5, total: 10, percent: 50, indeterminate: false },
  updatedAt: 15,
  ...patch,
});

const ids = (list: readonly ChatMessage[]) => list.map((entry) => entry.id);
const event = (eventName: string) => ({ type: 'system' as const, event: { eventName, text: '' } });

describe("a window's messages", () => {
  it('leaves out messages flagged -2 and, in service rooms only, the session events', () => {
    const stored = [
      message('hidden', 1, { flag: -2 }),
      message('hidden-text', 2, { flag: '-2' }),
      message('agent', 3, event('AgentActive')),
      message('transfer', 4, event('TransferComplete')),
      message('retract', 5, event('MessageRetract')),
      message('plain', 6, { flag: 0 }),
    ];
    expect(ids(windowMessagesOf({ id: 'r', roomType: 'SERVICES' }, stored, []))).toEqual([
      'retract',
      'plain',
    ]);
    expect(ids(windowMessagesOf({ id: 'r', roomType: 'GROUP' }, stored, []))).toEqual([
      'agent',
      'transfer',
      'retract',
      'plain',
    ]);
  });

  it("puts the room's tasks among the messages by time, and only its own room's", () => {
    const list = windowMessagesOf(
      { id: 'r', roomType: 'GROUP' },
      [message('m1', 10), message('m2', 20)],
      [task('k1'), task('other', { roomId: 'elsewhere' }), task('done', { status: 'uploaded' })],
    );
    expect(ids(list)).toEqual(['m1', 'uploading-k1', 'm2']);
    expect(list[1]).toMatchObject({ sender: 'me', type: 'image', status: 'sending' });
    expect(list[1]!.attachment).toMatchObject({ localPreviewUrl: 'blob:k1', fileSize: 10 });
  });

  it.each<[string, UploadTask, ChatMessage | null, boolean]>([
    ['a sending task before its message', task('k', { status: 'sending' }), null, true],
    ['its message under the key', task('k', { status: 'sending' }), message('k', 30), false],
    [
      'an image message with the same preview',
      task('k', { status: 'sending' }),
      message('server-id', 30, { type: 'image', attachment: { localPreviewUrl: 'blob:k' } }),
      false,
    ],
    [
      'a file of the same name and size',
      task('k', { status: 'sending', kind: 'file', fileName: 'n.txt', previewUrl: undefined }),
      message('server-id', 30, { type: 'file', attachment: { fileName: 'n.txt', fileSize: 10 } }),
      false,
    ],
    [
      'a file of another size',
      task('k', { status: 'sending', kind: 'file', fileName: 'n.txt', previewUrl: undefined }),
      message('server-id', 30, { type: 'file', attachment: { fileName: 'n.txt', fileSize: 11 } }),
      true,
    ],
    ['a failed task, whatever is listed', task('k', { status: 'failed' }), message('k', 30), true],
  ])('%s: the task shows %s', (_label, given, listed, shown) => {
    const list = windowMessagesOf({ id: 'r', roomType: 'GROUP' }, listed ? [listed] : [], [given]);
    expect(list.some((entry) => entry.id === 'uploading-k')).toBe(shown);
  });

  it.each([
    ['queued', 0],
    ['uploading', 50],
    ['failed', 100],
    ['cancelled', 100],
  ] as const)('a %s task shows %i %%', (status, percent) => {
    expect(uploadPercentOf(task('k', { status }))).toBe(percent);
  });
});
