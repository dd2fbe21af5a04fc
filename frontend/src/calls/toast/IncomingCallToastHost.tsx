// The incoming-call toast as the application shell mounts it: its inputs from the chat, tenant
// and auth stores, and the shell's answer (switch tenant, open the room, hand the answer to its
// window once the messages view reports it open) and rejection.
import { useCallback, useEffect, useMemo, useRef } from 'react';
import { useTranslation } from 'react-i18next';
import { useNavigate } from 'react-router-dom';
import { toast } from 'sonner';
import { buildViewPath } from '@/app/views';
import { useAuthStore } from '@/auth/authStore';
import { useChatStore } from '@/chat/chatStore';
import type { ChatRoom } from '@/chat/chatTypes';
import { onRoomOpened } from '@/chat/windows/roomOpenedReport';
import { createLogger } from '@/lib/logger';
import { SOCKET_MESSAGE } from '@/realtime/socketClient';
import { realtimeClient } from '@/realtime/socketSession';
import { switchToTenant } from '@/tenant/tenantSwitch';
import { useTenantStore } from '@/tenant/tenantStore';
import type { IncomingCallAnswer } from '../callTypes';
import type { CallTones } from './callTones';
import { callNamespace } from '../service/callNamespace';
import { announceIncomingCallAnswer } from './incomingCallAnswer';
import type { KnownRoom } from './incomingCallOffer';
import { IncomingCallToast, type EnvelopeSubscription } from './IncomingCallToast';

const log = createLogger('IncomingCallToast');

const socketEnvelopes: EnvelopeSubscription = (handler) => {
  const client = realtimeClient();
  client.on(SOCKET_MESSAGE, handler);
  return () => client.off(SOCKET_MESSAGE, handler);
};

const knownRoom = (room: ChatRoom): KnownRoom => ({
  roomId: room.id,
  roomType: room.roomType,
  roomName: room.name,
});

/** Switches to the call's tenant when it is not the current one. */
async function enterTenant(tenantId: string | undefined): Promise<void> {
  const current = useTenantStore.getState().context?.currentTenantId ?? null;
  if (!tenantId || tenantId === current) return;
  const switched = await switchToTenant(tenantId);
  if (!switched) throw new Error(`tenant switch to ${tenantId} did not happen`);
}

export interface IncomingCallToastHostProps {
  subscribe?: EnvelopeSubscription;
  tones?: CallTones;
}

export function IncomingCallToastHost({
  subscribe = socketEnvelopes,
  tones,
}: IncomingCallToastHostProps) {
  const { t } = useTranslation('chat');
  const navigate = useNavigate();
  const openRoomIds = useChatStore((state) => state.openWindows);
  const rooms = useChatStore((state) => state.rooms);
  const robotRooms = useChatStore((state) => state.robotRooms);
  const lineGroupRooms = useChatStore((state) => state.lineGroupRooms);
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
      openRoomIds={openRoomIds}
      rooms={known}
      tenants={tenants}
      currentUserIds={currentUserIds}
      onOpenRoom={onOpenRoom}
      onRejectCall={onRejectCall}
      subscribe={subscribe}
      tones={tones}
    />
  );
}
