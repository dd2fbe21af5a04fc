// The service bar as a chat window shows it: who I am to the flow, the customer's facts for the
// end dialog, whether a call from this room is connected, and the consult when the room allows it.
import type { ChatRoom } from '../chatTypes';
import { useCallConnected } from './callState';
import { openConsult } from './consultStore';
import { useEndFacts } from './endFacts';
import { ServiceBar } from './ServiceBar';
import { serviceBarCase } from './serviceRules';
import { currentMe } from './serviceScope';

export function WindowServiceBar({
  room,
  onOpenRoom,
}: {
  room: ChatRoom;
  onOpenRoom(roomId: string): void;
}) {
  const me = currentMe();
  const shown = serviceBarCase(room, me) !== null;
  const endFacts = useEndFacts(room, shown);
  const callConnected = useCallConnected(room.id);
  if (!shown) return null;
  return (
    <ServiceBar
      room={room}
      me={me}
      openRoom={onOpenRoom}
      onConsult={
        room.serviceRoomCheckData?.useConsultAI === true
          ? () => void openConsult(room.id)
          : undefined
      }
      endFacts={endFacts}
      callConnected={callConnected}
    />
  );
}
