// The call notices of one room, as they arrive on the real-time channel.
import { useEffect, useRef } from 'react';
import { pagePushes } from '@/realtime/pagePushes';
import type { CallNotice } from '../callTypes';
import { CALL_NOTICE_PUSHES, parseCallNotice } from '../notices/callNotices';

export function useRoomCallNotices(roomId: string, onNotice: (notice: CallNotice) => void): void {
  const latest = useRef(onNotice);
  latest.current = onNotice;
  useEffect(
    () =>
      pagePushes.on(CALL_NOTICE_PUSHES, (push) => {
        const notice = parseCallNotice(push, roomId);
        if (notice) latest.current(notice);
      }),
    [roomId],
  );
}
