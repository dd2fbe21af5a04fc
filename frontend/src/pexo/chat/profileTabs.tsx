// The mini-app tabs of a customer room's customer panel: the first profile item, then the
// room's open right-panel tabs, each item once.
import { useTranslation } from 'react-i18next';
import type { ProfileTab } from '@/crm/ui/CustomerProfilePanel';
import type { ChatRoom } from '@/chat/chatTypes';
import { usePexoStore } from '../pexoStore';
import { PexoTabPage, tabTitleOf } from './PexoTabPage';
import { useRoomPlacements } from './roomPlacements';
import { useRoomPexo, type RoomPexoTab } from './roomPexoStore';

export function useProfilePexoTabs(room: ChatRoom): { tabs: ProfileTab[]; requested: string } {
  const { t } = useTranslation('crm');
  const placements = useRoomPlacements(room);
  const pexo = useRoomPexo(room.id);
  const listed = usePexoStore((state) => state.items);
  const first = placements.profile[0];
  const entries: RoomPexoTab[] = [
    ...(first
      ? [
          {
            item: first,
            location:
              first.displayLocation === 'ContactIndex'
                ? ('ContactIndex' as const)
                : ('CustomerProfile' as const),
          },
        ]
      : []),
    ...pexo.tabs,
  ].filter((tab, index, all) => all.findIndex((other) => other.item.id === tab.item.id) === index);
  const tabs = entries.map((tab) => ({
    id: tab.item.id,
    label: tabTitleOf(tab, pexo),
    content:
      tab.temporary || listed.some((item) => item.id === tab.item.id) ? (
        <PexoTabPage roomId={room.id} tab={tab} active />
      ) : (
        <p className="text-slate-500">{t('profile.pexoEmpty')}</p>
      ),
  }));
  return { tabs, requested: pexo.activeTabId ? `pexo:${pexo.activeTabId}` : 'details' };
}
