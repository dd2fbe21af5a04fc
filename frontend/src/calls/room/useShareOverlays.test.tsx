import { renderHook, waitFor } from '@testing-library/react';
import { afterEach, beforeEach, describe, expect, it } from 'vitest';
import type { CallVideoTrack } from '../engine/callEngineTypes';
import { nativeTrackHandle } from '../engine/nativeModel';
import { closeCallShareOverlays } from '../panel/overlay/callShareOverlays';
import type { CallOverlayState } from '../panel/overlay/overlayState';
import { installTestWindows, type TestWindows } from '../panel/overlay/testWindows';
import { useShareOverlays, type ShareOverlaysInput } from './useShareOverlays';

let windows: TestWindows;
const sentTo = (target: string) =>
  windows.delivered.filter((d) => d.target === target).map((d) => d.payload as CallOverlayState);

beforeEach(async () => {
  windows = await installTestWindows();
});

afterEach(async () => {
  await closeCallShareOverlays();
});

// every render gives new objects, as the room's call control does
function input(frame: string, microphone = true): ShareOverlaysInput {
  const camera: CallVideoTrack = {
    id: 'me:C1',
    participantIdentity: 'me',
    source: 'camera',
    track: nativeTrackHandle,
    nativeFrameDataUrl: frame,
  };
  return {
    used: true,
    localIdentity: 'me',
    microphone,
    camera: true,
    startedAtMs: undefined,
    nativeCameraRendering: false,
    participants: [
      { identity: 'me', displayName: '我', state: 'joined', cameraEnabled: true },
      { identity: 'peer', displayName: '同事', state: 'joined', microphoneEnabled: true },
    ],
    videoTracks: [camera],
    onAction: () => undefined,
  };
}

describe('the call-share windows kept in step with the call', () => {
  it('are updated when what they show changes, not on every render', async () => {
    const { rerender } = renderHook((props: ShareOverlaysInput) => useShareOverlays(props), {
      initialProps: input('data:a'),
    });
    await waitFor(() => expect(sentTo('call-share-members')).toHaveLength(1));

    rerender(input('data:a'));
    rerender(input('data:b'));
    await waitFor(() => expect(sentTo('call-share-members')).toHaveLength(2));
    expect(sentTo('call-share-members')[1]!.participants[0]!.cameraFrameDataUrl).toBe('data:b');
    expect(sentTo('call-share-controls')).toHaveLength(1);

    rerender(input('data:b', false));
    await waitFor(() => expect(sentTo('call-share-controls')).toHaveLength(2));
    expect(sentTo('call-share-controls')[1]!.microphoneEnabled).toBe(false);
    expect(sentTo('call-share-members')).toHaveLength(3);

    // the same again sends nothing: the next change is the only one sent after it
    rerender(input('data:b', false));
    rerender(input('data:c', false));
    await waitFor(() =>
      expect(sentTo('call-share-members').at(-1)!.participants[0]!.cameraFrameDataUrl).toBe(
        'data:c',
      ),
    );
    expect(sentTo('call-share-members')).toHaveLength(4);
  });
});
