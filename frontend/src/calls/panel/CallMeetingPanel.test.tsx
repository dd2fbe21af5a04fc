// The call window in the page: what it shows, how it moves, and the stage frames it sends.
import { act, fireEvent, screen, waitFor, within } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import type { NativeCallCameraStageFrame, NativeCallPresentationStageFrame } from '@/shell';
import { installFakeShell, type FakeShell } from '@/test/fakeShell';
import { renderWithProviders } from '@/test/render';
import { CallMeetingPanel } from './CallMeetingPanel';
import type {
  CallMeetingPanelProps,
  CallPanelParticipant,
  CallPanelVideoTrack,
} from './callPanelTypes';

const ME = 'tenant_7_participant_c1_5';
const handle = {
  attach: (el?: HTMLMediaElement) => el ?? document.createElement('video'),
  detach: () => [],
};

function joined(identity: string, extra: Partial<CallPanelParticipant> = {}): CallPanelParticipant {
  return { identity, state: 'joined', microphoneEnabled: true, ...extra };
}

function props(extra: Partial<CallMeetingPanelProps> = {}): CallMeetingPanelProps {
  return {
    presentation: 'team',
    session: {
      participant: { identity: ME, displayName: '我' },
      capabilities: { canPublishVideo: true, canShareScreen: true },
    },
    connectionState: 'connected',
    engineKind: 'web',
    microphoneEnabled: true,
    cameraEnabled: false,
    screenShareEnabled: false,
    screenSharePending: false,
    overlayDetached: false,
    screenShareSources: [],
    screenShareSourcesLoading: false,
    screenShareSourcesError: null,
    elapsedSeconds: 65,
    minimized: false,
    participants: [joined(ME, { displayName: '我' })],
    remoteVideoTracks: [],
    audioOutputDeviceSelectionSupported: true,
    recordingEnabled: false,
    recordingPending: false,
    recordingActive: false,
    onToggleMicrophone: vi.fn(),
    onToggleCamera: vi.fn(),
    onToggleScreenShare: vi.fn(),
    onLoadScreenShareSources: vi.fn(),
    onDisconnect: vi.fn(),
    onSelectAudioDevice: vi.fn(),
    onMinimize: vi.fn(),
    onRestore: vi.fn(),
    ...extra,
  };
}

function setViewport(width: number, height: number) {
  Object.defineProperty(window, 'innerWidth', { value: width, configurable: true });
  Object.defineProperty(window, 'innerHeight', { value: height, configurable: true });
  act(() => {
    window.dispatchEvent(new Event('resize'));
  });
}

const five = ['a', 'b', 'c', 'd'].map((id) => joined(id)).concat(joined(ME));

beforeEach(() => setViewport(1280, 720));
afterEach(() => setViewport(1024, 768));

describe('the team call window', () => {
  it('puts five joined participants in three columns and shows status and timer', () => {
    renderWithProviders(<CallMeetingPanel {...props({ participants: five })} />);
    const window = screen.getByRole('region', { name: '語音通話中' });
    expect(window.querySelector('[data-call-grid]')).toHaveAttribute('data-columns', '3');
    expect(window.querySelectorAll('[data-participant]')).toHaveLength(5);
    expect(within(window).getByText('01:05')).toBeInTheDocument();
  });

  it.each([
    [1000, 736],
    [700, 622],
  ])(
    'while I share, the members column of five is %i px tall in a %i px viewport',
    (height, expected) => {
      setViewport(1280, height);
      renderWithProviders(
        <CallMeetingPanel {...props({ participants: five, screenShareEnabled: true })} />,
      );
      const column = document.querySelector<HTMLElement>('[data-call-members-column]');
      expect(column?.style.height).toBe(`${expected}px`);
      expect(column?.style.width).toBe('180px');
      expect(document.body.querySelector('[data-local-share-pill]')).toHaveTextContent('共享中');
    },
  );

  it('renders nothing while the call-share windows stand in for it', () => {
    const { container } = renderWithProviders(
      <CallMeetingPanel {...props({ screenShareEnabled: true, overlayDetached: true })} />,
    );
    expect(container).toBeEmptyDOMElement();
    expect(document.body.querySelector('[data-local-share-pill]')).toBeNull();
  });

  it('moves inside the viewport, and is restored from full size to where it was, moved in after a shrink', () => {
    renderWithProviders(<CallMeetingPanel {...props()} />);
    const callWindow = () => document.querySelector<HTMLElement>('[data-call-window]')!;
    const box = () => {
      const { left, top, width, height } = callWindow().style;
      return [left, top, width, height].join(' ');
    };
    expect(box()).toBe('320px 110px 640px 500px');

    const handle = document.querySelector('[data-drag-handle]')!;
    fireEvent.pointerDown(handle, { clientX: 400, clientY: 200 });
    fireEvent.pointerMove(window, { clientX: 1400, clientY: 900 });
    fireEvent.pointerUp(window);
    expect(box()).toBe('640px 220px 640px 500px');

    fireEvent.click(screen.getByRole('button', { name: '全屏通話窗口' }));
    expect(box()).toBe('0px 0px 1280px 720px');
    setViewport(1000, 600);
    expect(box()).toBe('0px 0px 1000px 600px');
    fireEvent.pointerDown(document.querySelector('[data-drag-handle]')!, {
      clientX: 10,
      clientY: 10,
    });
    fireEvent.pointerMove(window, { clientX: 200, clientY: 200 });
    fireEvent.pointerUp(window);
    expect(box()).toBe('0px 0px 1000px 600px');

    fireEvent.click(screen.getByRole('button', { name: '還原為中等通話窗口' }));
    expect(box()).toBe('360px 100px 640px 500px');
  });

  it('shows the minimised bar with the restore label', () => {
    const onRestore = vi.fn();
    renderWithProviders(
      <CallMeetingPanel {...props({ minimized: true, onRestore, restoreLabel: '返回聊天室' })} />,
    );
    expect(document.querySelector('[data-call-window]')).toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '返回聊天室' }));
    expect(onRestore).toHaveBeenCalledTimes(1);
  });

  it('offers recording by its state', () => {
    const { rerender } = renderWithProviders(
      <CallMeetingPanel {...props({ recordingEnabled: true, onStartRecording: vi.fn() })} />,
    );
    expect(screen.getByRole('button', { name: '開始錄音' })).toBeEnabled();
    rerender(
      <CallMeetingPanel
        {...props({ recordingEnabled: true, recordingPending: true, onStartRecording: vi.fn() })}
      />,
    );
    expect(screen.getByRole('button', { name: '正在開始' })).toBeDisabled();
    rerender(<CallMeetingPanel {...props({ recordingActive: true })} />);
    expect(screen.getByText('錄音中')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '結束錄音' })).toBeDisabled();
  });
});

describe('the buttons after the call changed', () => {
  type Callback =
    | 'onToggleMicrophone'
    | 'onToggleCamera'
    | 'onToggleScreenShare'
    | 'onDisconnect'
    | 'onMinimize'
    | 'onOpenRoom'
    | 'onStartRecording';
  const buttons: Array<[string, Callback]> = [
    ['關閉麥克風', 'onToggleMicrophone'],
    ['開啟攝影機', 'onToggleCamera'],
    ['開始螢幕共享', 'onToggleScreenShare'],
    ['離開通話', 'onDisconnect'],
    ['縮小通話窗口', 'onMinimize'],
    ['打開通話聊天室', 'onOpenRoom'],
    ['開始錄音', 'onStartRecording'],
  ];
  const callbacks = () =>
    Object.fromEntries(buttons.map(([, name]) => [name, vi.fn()])) as Record<
      Callback,
      ReturnType<typeof vi.fn>
    >;

  it.each(buttons)('"%s" calls the %s given last', (label, name) => {
    const first = callbacks();
    const last = callbacks();
    const { rerender } = renderWithProviders(
      <CallMeetingPanel {...props({ recordingEnabled: true, ...first })} />,
    );
    // a change of the participants only, with new callbacks as a parent gives on every render
    rerender(
      <CallMeetingPanel {...props({ recordingEnabled: true, participants: five, ...last })} />,
    );
    fireEvent.click(screen.getByRole('button', { name: label }));
    expect(last[name]).toHaveBeenCalledTimes(1);
    expect(first[name]).not.toHaveBeenCalled();
  });
});

describe('the audio menu', () => {
  it('lists the engine’s devices, follows the system output without selection, and remembers a pick', async () => {
    const onSelectAudioDevice = vi.fn(async () => undefined);
    renderWithProviders(
      <CallMeetingPanel
        {...props({
          audioOutputDeviceSelectionSupported: false,
          onSelectAudioDevice,
          audioDevices: [
            { kind: 'audioinput', deviceId: 'm1', label: '內建麥克風' },
            { kind: 'audioinput', deviceId: 'm2', label: 'USB 麥克風' },
          ],
        })}
      />,
    );
    fireEvent.pointerEnter(document.querySelector('[data-audio-control]')!);
    const menu = screen.getByRole('menu');
    expect(within(menu).getByText('音頻輸出跟隨系統聲音設定')).toBeInTheDocument();
    expect(within(menu).getByRole('menuitemradio', { name: '內建麥克風' })).toHaveAttribute(
      'aria-checked',
      'true',
    );
    fireEvent.click(within(menu).getByRole('menuitemradio', { name: 'USB 麥克風' }));
    await waitFor(() =>
      expect(within(menu).getByRole('menuitemradio', { name: 'USB 麥克風' })).toHaveAttribute(
        'aria-checked',
        'true',
      ),
    );
    expect(onSelectAudioDevice).toHaveBeenCalledWith('audioinput', 'm2');
  });

  it('closes 180 ms after the pointer leaves', () => {
    vi.useFakeTimers();
    try {
      renderWithProviders(<CallMeetingPanel {...props({ audioDevices: [] })} />);
      const control = document.querySelector('[data-audio-control]')!;
      fireEvent.pointerEnter(control);
      fireEvent.pointerLeave(control);
      act(() => vi.advanceTimersByTime(179));
      expect(screen.queryByRole('menu')).not.toBeNull();
      act(() => vi.advanceTimersByTime(1));
      expect(screen.queryByRole('menu')).toBeNull();
    } finally {
      vi.useRealTimers();
    }
  });
});

describe('stage frames on Linux', () => {
  let shell: FakeShell;
  beforeEach(async () => {
    shell = await installFakeShell({
      commands: {
        native_call_set_presentation_stage_frame: () => null,
        native_call_set_camera_stage_frames: () => null,
      },
    });
  });

  const presentation = () =>
    shell
      .commandCalls('native_call_set_presentation_stage_frame')
      .map((c) => (c.args as { frame: NativeCallPresentationStageFrame | null }).frame);
  const cameras = () =>
    shell
      .commandCalls('native_call_set_camera_stage_frames')
      .map((c) => (c.args as { frames: NativeCallCameraStageFrame[] }).frames);
  const nextFrame = () =>
    act(() => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0))));

  const share: CallPanelVideoTrack = {
    id: 'peer:S',
    participantIdentity: 'peer',
    source: 'screen_share',
    track: handle,
  };
  const sharing = props({
    engineKind: 'native-linux',
    participants: [
      joined(ME, { cameraEnabled: true, displayName: '我' }),
      joined('peer', { screenShareEnabled: true, displayName: '小林' }),
    ],
    remoteVideoTracks: [share],
    cameraEnabled: true,
  });

  it('shows the remote share with its title and sends both stages; the source picker clears them until it closes', async () => {
    renderWithProviders(<CallMeetingPanel {...sharing} />);
    await nextFrame();
    expect(screen.getByText('小林 正在共享螢幕')).toBeInTheDocument();
    expect(presentation().at(-1)).toMatchObject({
      width: 1,
      height: 1,
      viewportWidth: 1280,
      viewportHeight: 720,
    });
    expect(cameras().at(-1)).toEqual([
      expect.objectContaining({
        participantIdentity: ME,
        mirrored: true,
        displayName: '我',
        showDisplayName: true,
        microphoneEnabled: true,
      }),
    ]);

    fireEvent.click(screen.getByRole('button', { name: '開始螢幕共享' }));
    expect(sharing.onLoadScreenShareSources).toHaveBeenCalled();
    expect(screen.getByRole('dialog')).toHaveTextContent('選擇要共享的內容');
    await nextFrame();
    expect(presentation().at(-1)).toBeNull();
    expect(cameras().at(-1)).toEqual([]);

    fireEvent.click(screen.getByRole('button', { name: '取消' }));
    await nextFrame();
    expect(presentation().at(-1)).not.toBeNull();
    expect(cameras().at(-1)).toHaveLength(1);
  });

  it('clears both stages when the window goes', async () => {
    const { unmount } = renderWithProviders(<CallMeetingPanel {...sharing} />);
    await nextFrame();
    unmount();
    await act(() => new Promise((resolve) => setTimeout(resolve, 0)));
    expect(presentation().at(-1)).toBeNull();
    expect(cameras().at(-1)).toEqual([]);
  });

  it('starts a share in the page at once, without the picker, on the web engine', () => {
    const onToggleScreenShare = vi.fn();
    renderWithProviders(<CallMeetingPanel {...props({ onToggleScreenShare })} />);
    fireEvent.click(screen.getByRole('button', { name: '開始螢幕共享' }));
    expect(screen.queryByRole('dialog')).toBeNull();
    expect(onToggleScreenShare).toHaveBeenCalledWith();
    expect(shell.commandCalls('native_call_set_presentation_stage_frame')).toEqual([]);
  });
});

describe('the source picker', () => {
  beforeEach(async () => {
    await installFakeShell({
      commands: {
        native_call_set_presentation_stage_frame: () => null,
        native_call_set_camera_stage_frames: () => null,
      },
    });
  });

  const sources = [
    {
      id: 'display:0',
      kind: 'display' as const,
      name: '桌面',
      detail: '1920 × 1080',
      previewUrl: null,
    },
    { id: 'window:7', kind: 'window' as const, name: '文件', detail: null, previewUrl: null },
  ];

  it('starts sharing the chosen source and keeps the choice while it stays listed', () => {
    const onToggleScreenShare = vi.fn();
    const base = props({
      engineKind: 'native-linux',
      onToggleScreenShare,
      screenShareSourcesLoading: true,
    });
    const { rerender } = renderWithProviders(<CallMeetingPanel {...base} />);
    fireEvent.click(screen.getByRole('button', { name: '開始螢幕共享' }));
    expect(screen.getByText('正在載入可共享的內容')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '開始共享' })).toBeDisabled();

    rerender(
      <CallMeetingPanel {...base} screenShareSourcesLoading={false} screenShareSources={sources} />,
    );
    expect(screen.getByRole('button', { name: /桌面/ })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: /文件/ }));
    rerender(
      <CallMeetingPanel
        {...base}
        screenShareSourcesLoading={false}
        screenShareSources={[...sources].reverse()}
      />,
    );
    expect(screen.getByRole('button', { name: /文件/ })).toHaveAttribute('aria-pressed', 'true');
    fireEvent.click(screen.getByRole('button', { name: '開始共享' }));
    expect(onToggleScreenShare).toHaveBeenCalledWith({ id: 'window:7', kind: 'window' });
    expect(screen.queryByRole('dialog')).toBeNull();
  });

  it('shows a loading error and allows no start on a native engine without sources', () => {
    const base = props({ engineKind: 'native-linux', screenShareSourcesError: 'portal refused' });
    const { rerender } = renderWithProviders(<CallMeetingPanel {...base} />);
    fireEvent.click(screen.getByRole('button', { name: '開始螢幕共享' }));
    expect(screen.getByRole('dialog')).toHaveTextContent('無法載入可共享內容portal refused');
    rerender(<CallMeetingPanel {...base} screenShareSourcesError={null} />);
    expect(screen.getByText('由系統選擇共享內容')).toBeInTheDocument();
    expect(screen.getByRole('button', { name: '開始共享' })).toBeDisabled();
  });
});

describe('the customer call panel', () => {
  it('is compact without media and shows the customer camera in media mode, reporting the expansion', () => {
    const onCustomerMediaExpandedChange = vi.fn();
    const base = props({ presentation: 'customer', onCustomerMediaExpandedChange });
    const { rerender } = renderWithProviders(<CallMeetingPanel {...base} />);
    expect(document.querySelector('[data-call-panel="compact"]')).toHaveTextContent('語音通話中');

    const camera: CallPanelVideoTrack = {
      id: 'cust:C',
      participantIdentity: 'cust',
      source: 'camera',
      track: handle,
    };
    const withCamera = {
      participants: [joined(ME), joined('cust', { cameraEnabled: true })],
      remoteVideoTracks: [camera],
    };
    rerender(<CallMeetingPanel {...base} {...withCamera} />);
    expect(
      document.querySelector('[data-call-panel="media"] video[data-video-id="cust:C"]'),
    ).not.toBeNull();
    fireEvent.click(screen.getByRole('button', { name: '全屏查看分享畫面' }));
    expect(onCustomerMediaExpandedChange).toHaveBeenLastCalledWith(true);
    expect(screen.getByRole('button', { name: '還原分享畫面' })).toBeInTheDocument();

    rerender(<CallMeetingPanel {...base} />);
    expect(onCustomerMediaExpandedChange).toHaveBeenLastCalledWith(false);
    expect(document.querySelector('[data-call-panel="compact"]')).not.toBeNull();
  });
});
