// The pages of the call-share windows, each in its own window of a test shell.
import { act, fireEvent, render, screen } from '@testing-library/react';
import { afterEach, describe, expect, it, vi } from 'vitest';
import type { NativeCallCameraStageFrame } from '@/shell';
import { OVERLAY_STATE_STORAGE_KEY, type CallOverlayState } from './overlayState';
import ScreenShareControlWindow from './ScreenShareControlWindow';
import ScreenShareMembersWindow from './ScreenShareMembersWindow';
import { installTestWindows } from './testWindows';

const stored: CallOverlayState = {
  microphoneEnabled: false,
  cameraEnabled: true,
  elapsedSeconds: 75,
  nativeCameraRenderingEnabled: false,
  participants: [
    {
      identity: 'me',
      state: 'joined',
      displayName: '我',
      avatarUrl: null,
      microphoneEnabled: false,
      isSpeaking: false,
      cameraEnabled: true,
      isLocal: true,
      screenShareEnabled: true,
    },
  ],
};

const settle = () =>
  act(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

afterEach(() => {
  vi.restoreAllMocks();
});

describe('the controls window', () => {
  it('starts from the stored state and sends each button as an action to all windows', async () => {
    const windows = await installTestWindows('call-share-controls');
    localStorage.setItem(OVERLAY_STATE_STORAGE_KEY, JSON.stringify(stored));
    render(<ScreenShareControlWindow />);
    expect(screen.getByText('01:15')).toBeInTheDocument();
    expect(document.documentElement.style.background).toBe('transparent');

    fireEvent.click(screen.getByRole('button', { name: '展開共享控制' }));
    for (const name of ['麥克風', '視頻', '停止分享', '結束通話'])
      fireEvent.click(screen.getByRole('button', { name }));
    await settle();
    expect(windows.broadcast.map((d) => [d.event, d.payload])).toEqual([
      ['call-share-overlay-action', { action: 'toggle-microphone' }],
      ['call-share-overlay-action', { action: 'toggle-camera' }],
      ['call-share-overlay-action', { action: 'stop-share' }],
      ['call-share-overlay-action', { action: 'disconnect' }],
    ]);
  });

  it.each(['not json', JSON.stringify({ microphoneEnabled: 'yes' })])(
    'starts from the empty state, with one log line, when the stored state is unreadable (%s)',
    async (text) => {
      await installTestWindows('call-share-controls');
      localStorage.setItem(OVERLAY_STATE_STORAGE_KEY, text);
      const warn = vi.spyOn(console, 'warn').mockImplementation(() => undefined);
      render(<ScreenShareControlWindow />);
      expect(screen.getByText('00:00')).toBeInTheDocument();
      expect(warn).toHaveBeenCalledTimes(1);
    },
  );
});

describe('the members window', () => {
  it('counts the members and keeps the last camera frame while the camera stays on', async () => {
    const windows = await installTestWindows('call-share-members');
    render(<ScreenShareMembersWindow />);
    expect(document.querySelector('[data-member-count]')).toHaveTextContent('0');
    const withFrame = {
      ...stored,
      participants: [
        { ...stored.participants[0]!, cameraFrameDataUrl: 'data:image/png;base64,AAA' },
      ],
    };
    act(() => windows.shell.emit('call-share-overlay-state', withFrame));
    expect(document.querySelector('[data-member-count]')).toHaveTextContent('1');
    act(() => windows.shell.emit('call-share-overlay-state', stored));
    expect(document.querySelector('img')).toHaveAttribute('src', 'data:image/png;base64,AAA');
    expect(screen.getByRole('img', { name: '正在共享螢幕' })).toBeInTheDocument();
    expect(screen.getByRole('img', { name: '麥克風已靜音' })).toBeInTheDocument();
  });

  it('places the shell’s cameras over its tiles while it renders them natively, and clears them after', async () => {
    const windows = await installTestWindows('call-share-members');
    render(<ScreenShareMembersWindow />);
    const frames = () =>
      windows.shell
        .commandCalls('native_call_set_camera_stage_frames')
        .map((c) => (c.args as { frames: NativeCallCameraStageFrame[] }).frames);
    act(() =>
      windows.shell.emit('call-share-overlay-state', {
        ...stored,
        nativeCameraRenderingEnabled: true,
      }),
    );
    await settle();
    expect(frames().at(-1)).toEqual([
      expect.objectContaining({
        participantIdentity: 'me',
        mirrored: true,
        displayName: '我',
        showDisplayName: true,
        microphoneEnabled: false,
        isSpeaking: false,
        isSharingScreen: true,
        recordingActive: false,
      }),
    ]);
    act(() => windows.shell.emit('call-share-overlay-state', stored));
    await settle();
    expect(frames().at(-1)).toEqual([]);
  });
});
