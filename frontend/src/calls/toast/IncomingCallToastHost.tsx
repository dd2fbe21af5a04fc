// The incoming-call toast as the application shell mounts it: its inputs from the chat, tenant
// and auth stores, and the shell's answer (switch tenant, open the room, hand the answer to its
// window once the messages view reports it open) and rejection.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { buildViewPath } from '@/host/views';
import { useAuthStore } from '@/auth/authStore';
import { useRoomListStore } from '@/chat/stores/roomListStore';
import type { ChatRoom } from '@/chat/chatTypes';
import { onRoomOpened } from '@/chat/windows/roomOpenedReport';
import { pageWatched, useWatchedRoomIds } from '@/chat/windows/shownRooms';
import { translate } from '@/i18n';
import { createLogger } from '@/lib/logger';
import { pagePushes } from '@/realtime/pagePushes';
import type { PushSubscriptions } from '@/realtime/pushDispatcher';
import { useDesktopSettingsStore } from '@/settings/desktopSettings';
import { showMessageNotification } from '@/shell';
import { switchToTenant } from '@/tenant/tenantSwitch';
import { useTenantStore } from '@/tenant/tenantStore';
import type { IncomingCallAnswer, IncomingCallNotice } from '../callTypes';
import type { CallTones } from './callTones';
import { callNamespace } from '../service/callNamespace';
import { announceIncomingCallAnswer } from './incomingCallAnswer';
import type { KnownRoom } from './incomingCallOffer';
import { IncomingCallToast } from './IncomingCallToast';

const log = createLogger('IncomingCallToast');

const knownRoom = (room: ChatRoom): KnownRoom => ({
  roomId: room.id,
  roomType: room.roomType,
  roomName: room.name,
});

/**
 * A call offered while the page is not seen is told to the desktop too (when the user keeps
 * system notifications on); its click brings "main" back with the room open.
 */
async function notifyDesktopOfCall(notice: IncomingCallNotice, text: string): Promise<void> {
  if (pageWatched()) return;
  if (!useDesktopSettingsStore.getState().settings.systemNotificationEnabled) return;
  try {
    const result = await showMessageNotification({
      title: translate('chat:calls.toast.label'),
      body: text,
      roomId: notice.roomId,
    });
    if (!result.ok) log.warn('show call notification rejected', { error: result.error });
  } catch (error) {
    log.warn('show call notification failed', { error: String(error) });
  }
}

const onOffered = (notice: IncomingCallNotice, text: string) =>
  void notifyDesktopOfCall(notice, text);

/** Switches to the call's tenant when it is not the current one. */
async function enterTenant(tenantId: string | undefined): Promise<void> {
  const current = useTenantStore.getState().context?.currentTenantId ?? null;
  if (!tenantId || tenantId === current) return;
  const switched = await switchToTenant(tenantId);
  if (!switched) throw new Error(`tenant switch to ${tenantId} did not happen`);
}

export interface IncomingCallToastHostProps {
  pushes?: PushSubscriptions;
  tones?: CallTones;
}

export function IncomingCallToastHost({ pushes = pagePushes, tones }: IncomingCallToastHostProps) {
  const { t } = useTranslation('chat');
  const navigate = useNavigate();
  const watchedRoomIds = useWatchedRoomIds();
  const rooms = useRoomListStore((state) => state.rooms);
  const robotRooms = useRoomListStore((state) => state.robotRooms);
  const lineGroupRooms = useRoomListStore((state) => state.lineGroupRooms);
  const context = useTenantStore((state) => state.context);
  const userId = useAuthStore((state) => state.user?.id);
  const pending = useRef<IncomingCallAnswer | null>(null);

  const known = useMemo(
    () => [...rooms, ...robotRooms, ...lineGroupRooms].map(knownRoom),
    [rooms, robotRooms, lineGroupRooms],
  );
  const tenants = useMemo(
    () =>
      (context?.tenants ?? []).map((tenant) => ({ tenantId: tenant.id, tenantName: tenant.name })),
    [context?.tenants],
  );
  const currentUserIds = useMemo(
    () => [context?.accountId || userId || 'default'],
    [context?.accountId, userId],
  );

  useEffect(
    () =>
      onRoomOpened((roomId) => {
        const answer = pending.current;
        if (!answer || answer.roomId !== roomId) return;
        pending.current = null;
        announceIncomingCallAnswer(answer);
      }),
    [],
  );

  const onOpenRoom = useCallback(
    async (roomId: string, callSessionId: string, tenantId?: string) => {
      await enterTenant(tenantId);
      pending.current = { roomId, callSessionId };
      navigate(buildViewPath('messages', { chatRoomId: roomId }));
    },
    [navigate],
  );

  const onRejectCall = useCallback(
    async (_roomId: string, callSessionId: string, tenantId?: string) => {
      try {
        await enterTenant(tenantId);
        await callNamespace().rejectCall({ callSessionId });
      } catch (error) {
        log.warn('reject incoming call failed', { callSessionId, error: String(error) });
        const message = error instanceof Error ? error.message.trim() : '';
        toast.error(message || t('calls.toast.rejectFailed'));
        throw error;
      }
    },
    [t],
  );

  return (
    <IncomingCallToast
      watchedRoomIds={watchedRoomIds}
      rooms={known}
      tenants={tenants}
      currentUserIds={currentUserIds}
      onOpenRoom={onOpenRoom}
      onRejectCall={onRejectCall}
      pushes={pushes}
      onOffered={onOffered}
      tones={tones}
    />
  );
}
