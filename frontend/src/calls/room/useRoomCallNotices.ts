// The call notices of one room, as they arrive on the real-time channel.
import { useEffect, useRef } from 'react';
import { SOCKET_MESSAGE } from '@/realtime/socketClient';
import type { SocketEnvelope } from '@/realtime/socketEnvelope';
import { realtimeClient } from '@/realtime/socketSession';
import type { CallNotice } from '../callTypes';
import { parseCallNotice } from '../notices/callNotices';

export function useRoomCallNotices(roomId: string, onNotice: (notice: CallNotice) => void): void {
  const latest = useRef(onNotice);
  latest.current = onNotice;
  useEffect(() => {
    const client = realtimeClient();
    const handler = (envelope: SocketEnvelope) => {
      const notice = parseCallNotice(envelope, roomId);
      if (notice) latest.current(notice);
    };
    client.on(SOCKET_MESSAGE, handler);
    return () => client.off(SOCKET_MESSAGE, handler);
  }, [roomId]);
}
