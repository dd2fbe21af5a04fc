// The call panel at the top of a customer conversation: compact while there is nothing to show,
// else the shared screen or the customer's camera with the call's controls below.
import { Maximize, Minimize } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { CallControls } from './CallControls';
import { IconButton } from './IconButton';
import { CallVideoSurface } from './CallVideoSurface';
import type { PanelModel } from './panelModel';
import { StageView } from './StageView';
import { useSurfaceRef } from './useSurfaceRef';

function Header({ model }: { model: PanelModel }) {
  const { t } = useTranslation('chat');
  return (
    <div className="flex items-center gap-2 text-sm">
      <span>{model.statusText}</span>
      <span className="font-mono">{model.timerText}</span>
      {model.props.recordingActive && (
        <span className="text-xs text-red-400">{t('callRecording.active')}</span>
      )}
      {model.view.localSharing && (
        <span className="rounded bg-sky-700 px-1.5 text-xs">{t('callPanel.pill.sharing')}</span>
      )}
    </div>
  );
}

function RemoteCamera({ model, className }: { model: PanelModel; className?: string }) {
  const { participant, track } = model.view.remoteCamera;
  const surfaceRef = useSurfaceRef(participant?.identity ?? '', model.cameraSurface);
  if (model.nativeStages && participant) {
    return (
      <div data-camera-surface={participant.identity} ref={surfaceRef} className={className} />
    );
  }
  return track ? <CallVideoSurface track={track} className={className} /> : null;
}

export function CustomerCallPanel({ model }: { model: PanelModel }) {
  const { t } = useTranslation('chat');
  const { props, view } = model;
  const mediaMode =
    view.remoteShareShown || view.remoteCameraShown || view.presentableVideo !== null;
  const [expanded, setExpanded] = useState(false);
  const expandedRef = useRef(false);
  const report = useRef(props.onCustomerMediaExpandedChange);
  report.current = props.onCustomerMediaExpandedChange;
  const changeExpanded = (next: boolean) => {
    expandedRef.current = next;
    setExpanded(next);
    report.current?.(next);
  };
  useEffect(() => {
    if (!mediaMode && expandedRef.current) changeExpanded(false);
  }, [mediaMode]);
  const toggleExpanded = () => changeExpanded(!expanded);

  if (!mediaMode) {
    return (
      <section
        data-call-panel="compact"
        className="flex items-center justify-between gap-3 bg-slate-900 px-3 py-1 text-white"
      >
        <Header model={model} />
        <CallControls
          state={model.controls}
          callbacks={model.callbacks}
          menuOpen={model.menuOpen}
          onMenuOpenChange={model.setMenuOpen}
        />
      </section>
    );
  }

  let stage;
  if (view.remoteShareShown) {
    const title =
      model.stageTitle ||
      (view.localSharing ? t('callPanel.stage.sharingLocal') : t('callPanel.stage.remoteSharing'));
    const share = view.presentableVideo?.source === 'screen_share' ? view.presentableVideo : null;
    stage = (
      <div className="relative flex min-h-0 flex-1 flex-col gap-1">
        <h3 className="text-sm">{title}</h3>
        <StageView
          model={model}
          track={share}
          placeholder={
            view.localSharing ? t('callPanel.stage.youAreSharing') : t('callPanel.stage.waiting')
          }
          className="min-h-[180px] flex-1"
        />
        {view.remoteCameraShown && (
          <RemoteCamera
            model={model}
            className="absolute bottom-2 right-2 h-24 w-36 overflow-hidden rounded-md bg-slate-800"
          />
        )}
      </div>
    );
  } else if (view.remoteCameraShown) {
    stage = (
      <RemoteCamera
        model={model}
        className="min-h-[180px] flex-1 overflow-hidden rounded-lg bg-slate-800"
      />
    );
  } else if (view.presentableVideo) {
    stage = (
      <StageView
        model={model}
        track={view.presentableVideo}
        placeholder=""
        className="min-h-[180px] flex-1"
      />
    );
  } else {
    stage = (
      <div className="flex min-h-[180px] flex-1 items-center justify-center text-sm text-slate-400">
        {props.cameraEnabled ? t('callPanel.stage.cameraOn') : t('callPanel.stage.waitingMedia')}
      </div>
    );
  }
  const expandLabel = expanded ? t('callPanel.controls.collapse') : t('callPanel.controls.expand');
  return (
    <section
      data-call-panel="media"
      className={`flex flex-col gap-2 bg-slate-900 p-3 text-white ${expanded ? 'h-full' : ''}`}
    >
      <Header model={model} />
      {stage}
      <CallControls
        state={model.controls}
        callbacks={model.callbacks}
        menuOpen={model.menuOpen}
        onMenuOpenChange={model.setMenuOpen}
        extra={
          <IconButton
            label={expandLabel}
            onClick={toggleExpanded}
            className="inline-flex h-10 w-10 items-center justify-center rounded-full bg-slate-700 hover:bg-slate-600"
          >
            {expanded ? <Minimize size={18} /> : <Maximize size={18} />}
          </IconButton>
        }
      />
    </section>
  );
}
