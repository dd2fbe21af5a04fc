// A camera tile of the call window showing a still frame delivered by the shell; the test sets
// the frame through `window.showFrame` and reads the canvas back.
import { createRoot } from 'react-dom/client';
import { I18nextProvider } from 'react-i18next';
import { ParticipantTile, useTileLabels } from '@/calls/panel/ParticipantTile';
import { getI18n } from '@/i18n';

const handle = {
  attach: (element?: HTMLMediaElement) => element ?? document.createElement('video'),
  detach: () => [],
};

function Tile({ dataUrl, width, height }: { dataUrl: string; width: number; height: number }) {
  const labels = useTileLabels();
  return (
    <ParticipantTile
      labels={labels}
      participant={{
        identity: 'peer',
        state: 'joined',
        cameraEnabled: true,
        microphoneEnabled: true,
      }}
      cameraTrack={{
        id: 'peer:TR_cam',
        participantIdentity: 'peer',
        source: 'camera',
        track: handle,
        nativeFrameDataUrl: dataUrl,
        nativeFrameWidth: width,
        nativeFrameHeight: height,
      }}
      nativeCamera={false}
      isLocal={false}
      presenting={false}
    />
  );
}

const root = createRoot(document.getElementById('root')!);
(
  window as unknown as {
    showFrame(dataUrl: string, width: number, height: number): void;
  }
).showFrame = (dataUrl, width, height) =>
  root.render(
    <I18nextProvider i18n={getI18n()}>
      <Tile dataUrl={dataUrl} width={width} height={height} />
    </I18nextProvider>,
  );
