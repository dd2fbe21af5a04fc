// Which rooms have a connected call: ending a service and handing it over wait for the call to
// end. The call service reports each call's start and end here.
import { create } from 'zustand';
import { registerSessionPart } from '@/session/accountSession';

interface CallState {
  connectedRoomIds: readonly string[];
}

export const useServiceCallStore = create<CallState>(() => ({ connectedRoomIds: [] }));

export function setRoomCallConnected(roomId: string, connected: boolean): void {
  const { connectedRoomIds } = useServiceCallStore.getState();
  const present = connectedRoomIds.includes(roomId);
  if (present === connected) return;
  useServiceCallStore.setState({
    connectedRoomIds: connected
      ? [...connectedRoomIds, roomId]
      : connectedRoomIds.filter((id) => id !== roomId),
  });
}

export const useCallConnected = (roomId: string): boolean =>
  useServiceCallStore((state) => state.connectedRoomIds.includes(roomId));

export function resetServiceCalls(): void {
  useServiceCallStore.setState({ connectedRoomIds: [] });
}

registerSessionPart({ name: 'service calls', ends: ['sign-out'], drop: resetServiceCalls });
