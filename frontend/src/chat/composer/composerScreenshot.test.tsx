// The composer's screenshot against the in-process dev platform, with the shell's capture
// commands answering as the overlay would: the button puts the image into the tray ("preview")
// or sends the draft text and then the image ("send"); the shortcut goes to the composer of the
// active room's chat window, and to the global capture while no chat window shows that room.
import { createHash } from 'node:crypto';
import { act, fireEvent, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { handleScreenshotShortcut } from '@/app/screenshotShortcut';
import { withDevPlatform } from '@/auth/testSupport';
import { control, requestsOf, type DevPlatform } from '@/test/devPlatformShell';
import type { FakeShell } from '@/test/fakeShell';
import { useWindowStore } from '../stores/windowStore';
import { renderRoomWindow, roomWindowOf } from '../windows/roomWindow.test-support';
import { pendingMediaOf } from '../uploads/pendingMedia';
import { uploadDeps } from '../uploads/sendMedia';
import { signedInForUploads } from '../uploads/uploadTestSupport';
import { changeComposerText } from './composerStore';

const devPlatform = withDevPlatform();
const ROOM = 'room-demo-members';
let platform: DevPlatform;
let shell: FakeShell;

// A 4×2 PNG as the shell's confirmed selection.
const SHOT = Buffer.from(
  'iVBORw0KGgoAAAANSUhEUgAAAAQAAAACCAIAAAASFvFNAAAAEUlEQVR4nGP4z8DwHwyRWQBzgAv1sbnsVgAAAABJRU5ErkJggg==',
  'base64',
);

function answerCapture(action: 'preview' | 'send') {
  shell.on('start_screenshot_session', () => ({
    sessionId: 'shot-1',
    displays: [
      {
        id: '1',
        name: null,
        x: 0,
        y: 0,
        width: 10,
        height: 10,
        logicalWidth: 10,
        logicalHeight: 10,
        scaleFactor: 1,
      },
    ],
  }));
  shell.on('open_native_screenshot_overlay', () => ({
    status: 'confirmed',
    action,
    displayId: '1',
    rect: { x: 0, y: 0, width: 4, height: 2 },
    annotations: [],
  }));
  shell.on('confirm_screenshot_selection', () => ({
    imageBase64: SHOT.toString('base64'),
    width: 4,
    height: 2,
  }));
  shell.on('cancel_screenshot_session', () => null);
  shell.on('write_image_clipboard', () => null);
}

const windowOf = () => roomWindowOf(ROOM)!;
const overlayCalls = () =>
  shell
    .commandCalls('open_native_screenshot_overlay')
    .map((call) => (call.args as { allowSend: boolean }).allowSend);

beforeEach(async () => {
  platform = devPlatform();
  shell = await signedInForUploads(platform);
  // the runner has no image decoder: the screenshot's header gives its size
  vi.spyOn(uploadDeps.imageCodec, 'decode').mockImplementation(async () =>
    Object.assign(document.createElement('canvas'), {
      width: 4,
      height: 2,
      close: () => undefined,
    }),
  );
  await control(platform, 'uploads', 'DELETE');
  location.hash = '#/messages';
}, 30000);

afterEach(() => {
  vi.restoreAllMocks();
});

describe('a screenshot from a chat window', { timeout: 40000 }, () => {
  it('"preview" puts the image into the tray and on the clipboard, sending nothing', async () => {
    answerCapture('preview');
    await renderRoomWindow(ROOM);
    fireEvent.click(within(windowOf()).getByRole('button', { name: '截圖' }));
    await waitFor(() => expect(pendingMediaOf(ROOM)).toHaveLength(1));
    const [pending] = pendingMediaOf(ROOM);
    expect(pending).toMatchObject({ type: 'image', source: 'screenshot' });
    expect(pending!.name).toMatch(/^screenshot-\d+\.png$/);
    expect(windowOf().querySelectorAll('[data-testid="tray-item"]')).toHaveLength(1);
    expect(shell.commandCalls('write_image_clipboard')).toHaveLength(1);
    expect(overlayCalls()).toEqual([true]);
    expect(await requestsOf(platform, 'SendMessage')).toHaveLength(0);
  });

  it('"send" sends the draft text first, then the screenshot with the tray', async () => {
    answerCapture('send');
    await renderRoomWindow(ROOM);
    act(() => changeComposerText(ROOM, '  看這張圖  ', 8));
    fireEvent.click(within(windowOf()).getByRole('button', { name: '截圖' }));
    await waitFor(async () => expect(await requestsOf(platform, 'SendMessage')).toHaveLength(2), {
      timeout: 15000,
    });
    const sent = (await requestsOf(platform, 'SendMessage')).map(
      (request) => request.variables!.request as { type: string; content: unknown },
    );
    expect(sent.map((request) => request.type)).toEqual(['Text', 'Image']);
    expect(JSON.stringify(sent[0]!.content)).toContain('看這張圖');
    const [upload] = await control<{ fileName: string; sha256: string }[]>(platform, 'uploads');
    expect(upload!.fileName).toMatch(/^screenshot-\d+\.png$/);
    expect(upload!.sha256).toBe(createHash('sha256').update(SHOT).digest('hex'));
    expect(pendingMediaOf(ROOM)).toHaveLength(0);
  });

  it('the shortcut captures into the active room’s composer, else copies only', async () => {
    answerCapture('preview');
    await renderRoomWindow(ROOM);
    act(() => useWindowStore.setState({ activeRoomId: ROOM }));
    await act(() => handleScreenshotShortcut());
    await waitFor(() => expect(pendingMediaOf(ROOM)).toHaveLength(1));
    expect(overlayCalls()).toEqual([true]);
    // no chat window shows the active room: the global capture, which only copies
    act(() => useWindowStore.setState({ activeRoomId: 'room-not-open' }));
    await act(() => handleScreenshotShortcut());
    await waitFor(() => expect(overlayCalls()).toEqual([true, false]));
    expect(pendingMediaOf(ROOM)).toHaveLength(1);
    expect(shell.commandCalls('write_image_clipboard')).toHaveLength(2);
  });
});
