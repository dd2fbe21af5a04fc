// What the incoming-call toast makes of an offered call: whether to show it, its line of text
// and its buttons.
import type { IncomingCallNotice } from '../callTypes';
import { callerNameOf, callTitle } from '../notices/callTitle';

export interface KnownRoom {
  roomId: string;
  roomType?: string;
  roomName?: string;
}

export interface KnownTenant {
  tenantId: string;
  tenantName?: string;
}

const CUSTOMER_ROOM = 'SERVICES';
const TEAM_OR_GROUP_ROOMS = new Set(['SERVICE_MEMBER', 'GROUP', 'LINE_GROUP', 'DISCUSS']);

const upper = (value: string | undefined) => value?.trim().toUpperCase() || undefined;

/**
 * Whether the toast offers the call: not while the user looks at its room (the room's window
 * shows its own banner there), nor to a customer room's other callee.
 */
export function offersCall(
  notice: IncomingCallNotice,
  context: {
    watchedRoomIds: readonly string[];
    room?: KnownRoom;
    currentUserIds: readonly string[];
  },
): boolean {
  if (context.watchedRoomIds.includes(notice.roomId)) return false;
  const roomType = upper(notice.roomType) ?? upper(context.room?.roomType);
  const callee = notice.calleeId?.trim();
  if (roomType === CUSTOMER_ROOM && callee && context.currentUserIds.length > 0) {
    return context.currentUserIds.includes(callee);
  }
  return true;
}

export interface OfferView {
  /** The line the toast shows. */
  text: string;
  /** Team and group rooms are joined; other rooms are answered, or hung up. */
  joinsGroup: boolean;
}

export function offerView(
  notice: IncomingCallNotice,
  room?: KnownRoom,
  tenant?: KnownTenant,
): OfferView {
  const roomType = upper(room?.roomType) ?? upper(notice.roomType);
  const joinsGroup =
    roomType !== undefined && roomType !== CUSTOMER_ROOM && TEAM_OR_GROUP_ROOMS.has(roomType);
  const callerName = callerNameOf(notice);
  const name = joinsGroup ? callerName : room?.roomName?.trim() || callerName;
  const title = callTitle(name, notice.participantCount);
  const tenantName = tenant?.tenantName?.trim();
  return { text: tenantName ? `${tenantName} · ${title}` : title, joinsGroup };
}
