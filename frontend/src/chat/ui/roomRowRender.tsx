// Renders one room row in a list, as the in-service tab shows it to the employee "e-me".
import { renderWithProviders } from '@/test/render';
import type { ChatRoom } from '../chatTypes';
import { RoomRow } from './RoomRow';

export function renderRoomRow(room: ChatRoom, { now }: { now: Date }) {
  return renderWithProviders(
    <ul>
      <RoomRow
        room={room}
        tab="processing"
        now={now}
        selected={false}
        ownIds={new Set(['e-me'])}
        onOpen={() => undefined}
        onMarkRead={() => undefined}
        onMenuAction={() => undefined}
      />
    </ul>,
  );
}
