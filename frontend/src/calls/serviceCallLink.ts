// Tells the service flow which room has the connected call: ending a service and handing it over
// wait while the client's active call is in that room.
import { setRoomCallConnected } from '@/chat/service/callState';
import { useCallStore } from './store/callStore';

export function linkServiceCalls(): () => void {
  let current: string | null = useCallStore.getState().activeCall?.roomId || null;
  if (current) setRoomCallConnected(current, true);
  return useCallStore.subscribe((state) => {
    const next = state.activeCall?.roomId || null;
    if (next === current) return;
    if (current) setRoomCallConnected(current, false);
    if (next) setRoomCallConnected(next, true);
    current = next;
  });
}
