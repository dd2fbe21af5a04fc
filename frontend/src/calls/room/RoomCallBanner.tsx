// The banner of the room's call (the one I am in, else the running call it offers), and the
// dialog that confirms a join.
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import { callTitle, SOMEBODY } from '../notices/callTitle';
import type { RoomCallControl } from './useRoomCallControl';

export function RoomCallBanner({ control }: { control: RoomCallControl }) {
  const { t } = useTranslation('chat');
  const banner = control.banner;
  if (!banner) return null;
  const name = banner.initiatorName || SOMEBODY;
  const text = control.bannerConflict
    ? t('calls.room.otherDevice')
    : control.customerRoom
      ? t('calls.room.customerCalling', { name })
      : callTitle(name, banner.joinedCount);
  // the buttons wait for a running start or join, except in the call itself
  const disabled = !banner.active && control.busy;
  return (
    <div
      className="flex shrink-0 items-center gap-2 border-b bg-emerald-50 px-3 py-2 text-sm"
      data-testid="room-call-banner"
      data-call-session-id={banner.callId}
      data-active={banner.active}
    >
      <span className="min-w-0 flex-1 truncate" data-testid="room-call-banner-text">
        {text}
      </span>
      {!banner.active && (
        <button
          type="button"
          className="rounded bg-emerald-600 px-2 py-1 text-xs text-white disabled:opacity-50"
          disabled={disabled}
          onClick={() => control.join(banner.callId)}
        >
          {control.customerRoom ? t('calls.room.answer') : t('calls.room.join')}
        </button>
      )}
      {!banner.active && control.customerRoom && !control.bannerConflict && (
        <button
          type="button"
          className="rounded bg-red-600 px-2 py-1 text-xs text-white disabled:opacity-50"
          disabled={disabled}
          onClick={() => control.reject(banner.callId)}
        >
          {t('calls.room.reject')}
        </button>
      )}
      {control.bannerLeaves && (
        <button
          type="button"
          className="rounded bg-red-600 px-2 py-1 text-xs text-white"
          onClick={control.hangUp}
        >
          {t('calls.room.leave')}
        </button>
      )}
      <button
        type="button"
        className="rounded px-2 py-1 text-xs text-slate-500 hover:bg-slate-100 disabled:opacity-50"
        aria-label={t('calls.room.closeBanner')}
        disabled={disabled}
        onClick={() => control.dismiss(banner.callId)}
      >
        ✕
      </button>
    </div>
  );
}

export function RoomCallJoinDialog({ control }: { control: RoomCallControl }) {
  const { t } = useTranslation('chat');
  const [running, setRunning] = useState<'join' | 'switch' | null>(null);
  const callId = control.joinDialogCallId;
  if (!callId) return null;
  const conflict = control.dialogConflict;
  const run = (kind: 'join' | 'switch') => {
    setRunning(kind);
    const action = kind === 'join' ? control.joinFromDialog : control.switchFromDialog;
    void action(callId).finally(() => setRunning(null));
  };
  const title = conflict ? t('calls.room.chooseDeviceTitle') : t('calls.room.joinTitle');
  return (
    <div
      role="dialog"
      aria-modal="true"
      aria-label={title}
      className="absolute inset-0 z-30 flex items-center justify-center bg-black/30"
      onKeyDown={(event) => {
        if (event.key === 'Escape' && !running) control.closeJoinDialog();
      }}
    >
      <div className="w-72 rounded bg-white p-4 shadow">
        <h3 className="text-sm font-medium">{title}</h3>
        <p className="mt-2 text-xs text-slate-600">{t('calls.room.joinDescription')}</p>
        <div className="mt-4 flex justify-end gap-2">
          <button
            type="button"
            className="rounded px-3 py-1 text-xs hover:bg-slate-100"
            disabled={running !== null}
            onClick={control.closeJoinDialog}
          >
            {t('calls.room.cancel')}
          </button>
          {conflict && (
            <button
              type="button"
              className="rounded border px-3 py-1 text-xs disabled:opacity-50"
              disabled={running !== null}
              onClick={() => run('switch')}
            >
              {running === 'switch' ? t('calls.room.switching') : t('calls.room.switchDevice')}
            </button>
          )}
          <button
            type="button"
            className="rounded bg-emerald-600 px-3 py-1 text-xs text-white disabled:opacity-50"
            disabled={running !== null}
            onClick={() => run('join')}
          >
            {running === 'join'
              ? t('calls.room.joining')
              : conflict
                ? t('calls.room.joinHere')
                : t('calls.room.joinConfirm')}
          </button>
        </div>
      </div>
    </div>
  );
}
