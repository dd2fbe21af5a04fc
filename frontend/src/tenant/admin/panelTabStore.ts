// The tab each panel host last showed: the team room's right panel and the home entry keep their own.
import { create } from 'zustand';
import type { TabId } from './tabs';

export type PanelHost = 'team-room' | 'home';

interface PanelTabState {
  tabs: Partial<Record<PanelHost, TabId>>;
  setTab(host: PanelHost, tab: TabId): void;
}

export const usePanelTabStore = create<PanelTabState>()((set) => ({
  tabs: {},
  setTab: (host, tab) => set((state) => ({ tabs: { ...state.tabs, [host]: tab } })),
}));
