// The right panel a room type has, and the texts of its toggle.
import type { TFunction } from 'i18next';
import { PERSONAL_ROOM_TYPES, TEAM_ROOM_TYPES, isServiceRoom, type ChatRoom } from '../chatTypes';

/**
 * The panels this client has: the user's own room shows "my home", the team room the team home,
 * a service room its customer's profile, a LINE group its members.
 */
export type RoomPanel = 'myHome' | 'teamHome' | 'customerProfile' | 'lineGroupMembers';

/** The chat texts naming each panel. */
export const PANEL_TITLE_KEYS: Record<RoomPanel, string> = {
  myHome: 'windows.myHome',
  teamHome: 'windows.teamHome',
  customerProfile: 'serviceWindow.customerProfile',
  lineGroupMembers: 'serviceWindow.lineGroup.title',
};

export function roomPanelOf(room: ChatRoom): RoomPanel | null {
  if (room.mergeTargetRoomId) return null;
  if (TEAM_ROOM_TYPES.has(room.roomType)) return 'teamHome';
  if (isServiceRoom(room)) return 'customerProfile';
  if (room.roomType === 'LINE_GROUP') return 'lineGroupMembers';
  return PERSONAL_ROOM_TYPES.has(room.roomType) ? 'myHome' : null;
}

/** The toggle's text in a menu: the panel's title, or "隐藏" and it while the panel is open. */
export function panelEntryText(t: TFunction, panel: RoomPanel | null, open: boolean): string {
  const title = panel ? t(PANEL_TITLE_KEYS[panel]) : null;
  return open
    ? t('windows.hidePanel', { tooltip: title ?? t('windows.panelHideTooltip') })
    : (title ?? t('windows.panelTooltip'));
}
