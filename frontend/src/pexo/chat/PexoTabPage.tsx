// One right-panel mini-app tab's page: the item in a frame with the room's opener and callbacks.
import { useEffect, useMemo } from 'react';
import { useTranslation } from 'react-i18next';
import { appListDisplayName } from '../placement';
import { usePexoStore } from '../pexoStore';
import { FrameHost } from '../ui/FrameHost';
import { roomHostSetup } from './roomHosts';
import type { RoomPexoState, RoomPexoTab } from './roomPexoStore';

export const tabTitleOf = (tab: RoomPexoTab, state: RoomPexoState): string =>
  state.titles[tab.item.id] ?? appListDisplayName(tab.item);

export function PexoTabPage({
  roomId,
  tab,
  active,
}: {
  roomId: string;
  tab: RoomPexoTab;
  active: boolean;
}) {
  const { i18n } = useTranslation();
  const { item, location, message, temporary } = tab;
  const hostItem = useMemo(() => ({ ...item, displayLocation: location }), [item, location]);
  const setup = useMemo(
    () => roomHostSetup(roomId, hostItem, { place: 'tab', message, temporary }),
    [roomId, hostItem, message, temporary],
  );
  useEffect(() => {
    if (active) usePexoStore.getState().recordUsage(item.id);
  }, [active, item.id]);
  return (
    <FrameHost
      item={hostItem}
      active={active}
      params={{ locale: i18n.language }}
      room={setup}
      allowHttp={temporary === true}
    />
  );
}
