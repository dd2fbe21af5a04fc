// The application-wide incoming-call toast (top right, 320 px): one offered call at a time, the
// newest replacing the shown one, ringing while shown.
import { X } from 'lucide-react';
import { useEffect, useRef, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { createLogger } from '@/lib/logger';
import type { PushSubscriptions } from '@/realtime/pushDispatcher';
import type { IncomingCallNotice } from '../callTypes';
import { detectIncomingCall, INCOMING_CALL_PUSHES } from '../notices/incomingCall';
import { callTones, type CallTones } from './callTones';
import { offersCall, offerView, type KnownRoom, type KnownTenant } from './incomingCallOffer';
import { holdRing, releaseRing } from './ringHolds';

const log = createLogger('IncomingCallToast');

export interface IncomingCallToastProps {
  /** The rooms the user is looking at: their windows show their own banners. */
  watchedRoomIds: readonly string[];
  rooms: readonly KnownRoom[];
  tenants: readonly KnownTenant[];
  currentUserIds: readonly string[];
  onOpenRoom(roomId: string, callSessionId: string, tenantId?: string): void | Promise<void>;
  onRejectCall(roomId: string, callSessionId: string, tenantId?: string): Promise<void>;
  /** Where the call pushes come from. */
  pushes: PushSubscriptions;
  /** A call is offered (the shell tells the desktop when the page is not seen). */
  onOffered?(notice: IncomingCallNotice, text: string): void;
  tones?: CallTones;
}

export function IncomingCallToast(props: IncomingCallToastProps) {
  const { t } = useTranslation('chat');
  const tones = props.tones ?? callTones;
  const [shown, setShown] = useState<IncomingCallNotice | null>(null);
  const [rejecting, setRejecting] = useState(false);
  const latest = useRef(props);
  latest.current = props;
  const shownRef = useRef(shown);
  shownRef.current = shown;
  const holder = useRef(Symbol('incoming-call-toast')).current;

  const hide = () => {
    setShown(null);
    releaseRing(tones, holder);
  };

  useEffect(() => {
    // the offered call ended or was cancelled by its caller
    const stopEnds = props.pushes.on(['callEnd', 'callCancel'], (push) => {
      const offered = shownRef.current;
      if (!offered || push.content.callSessionId !== offered.callSessionId) return;
      setShown(null);
      releaseRing(tones, holder);
    });
    const stopOffers = props.pushes.on(INCOMING_CALL_PUSHES, (push) => {
      const { watchedRoomIds, rooms, tenants, currentUserIds, onOffered } = latest.current;
      const notice = detectIncomingCall(push, currentUserIds);
      if (!notice) return;
      const room = rooms.find((item) => item.roomId === notice.roomId);
      if (!offersCall(notice, { watchedRoomIds, room, currentUserIds })) return;
      log.info('incoming call shown', {
        roomId: notice.roomId,
        callSessionId: notice.callSessionId,
      });
      setShown(notice);
      holdRing(tones, holder);
      const tenant = tenants.find((item) => item.tenantId === notice.tenantId);
      onOffered?.(notice, offerView(notice, room, tenant).text);
    });
    return () => {
      stopEnds();
      stopOffers();
    };
    // one subscription for the toast's life; the latest inputs are read through the ref
  }, [props.pushes, tones, holder]);

  // the user looks at the room: its own window took over the call
  useEffect(() => {
    if (shown && props.watchedRoomIds.includes(shown.roomId)) {
      setShown(null);
      releaseRing(tones, holder);
    }
  }, [shown, props.watchedRoomIds, tones, holder]);

  useEffect(() => () => releaseRing(tones, holder), [tones, holder]);

  if (!shown) return null;
  const room = props.rooms.find((item) => item.roomId === shown.roomId);
  const tenant = props.tenants.find((item) => item.tenantId === shown.tenantId);
  const view = offerView(shown, room, tenant);

  const answer = () => {
    const { roomId, callSessionId, tenantId } = shown;
    hide();
    void Promise.resolve(props.onOpenRoom(roomId, callSessionId, tenantId)).catch(
      (error: unknown) =>
        log.warn('open room for incoming call failed', { roomId, error: String(error) }),
    );
  };
  const reject = async () => {
    setRejecting(true);
    try {
      await props.onRejectCall(shown.roomId, shown.callSessionId, shown.tenantId);
      hide();
    } catch {
      // the caller told the user; the offer stays
    } finally {
      setRejecting(false);
    }
  };

  return (
    <div
      role="alertdialog"
      aria-label={t('calls.toast.label')}
      data-testid="incoming-call-toast"
      data-call-session-id={shown.callSessionId}
      className="fixed right-4 top-4 z-50 w-[320px] rounded-lg border border-gray-200 bg-white p-3 shadow-lg"
    >
      <div className="flex items-start gap-2">
        <p
          className="min-w-0 flex-1 break-words text-sm text-gray-800"
          data-testid="incoming-call-text"
        >
          {view.text}
        </p>
        <button
          type="button"
          aria-label={t('calls.toast.close')}
          className="rounded p-0.5 text-gray-400 hover:text-gray-600"
          onClick={hide}
        >
          <X className="h-4 w-4" aria-hidden />
        </button>
      </div>
      <div className="mt-3 flex justify-end gap-2">
        {!view.joinsGroup && (
          <button
            type="button"
            disabled={rejecting}
            className="rounded bg-red-500 px-3 py-1 text-sm text-white hover:bg-red-600 disabled:opacity-60"
            onClick={() => void reject()}
          >
            {t('calls.toast.reject')}
          </button>
        )}
        <button
          type="button"
          className="rounded bg-emerald-600 px-3 py-1 text-sm text-white hover:bg-emerald-700"
          onClick={answer}
        >
          {view.joinsGroup ? t('calls.toast.join') : t('calls.toast.answer')}
        </button>
      </div>
    </div>
  );
}
