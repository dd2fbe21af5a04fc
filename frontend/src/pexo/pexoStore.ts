// The mini-app store of the page: the tenant's list, the opened tabs and the recent use.
import { create } from 'zustand';
import { dataClient } from '@/api/dataClient';
import { isDesktopShell } from '@/shell';
import type { PexoItem } from './pexoItem';
import { readRecentUsage, writeRecentUsage, type RecentUsage } from './recentUsage';

export const PEXO_RELOAD_AFTER_MS = 900_000;
export const PEXO_LOAD_FAILED = '載入 PEXO 失敗';

export interface PexoTab {
  id: string;
  pexoId: string;
  tenantId: string;
  title: string;
  hostMode: 'child-webview' | 'iframe';
  createdAt: number;
  lastActivatedAt: number;
  closable: true;
  preserved: true;
}

export type PexoLoadStatus = 'idle' | 'loading' | 'success' | 'error';

interface PexoState {
  items: PexoItem[];
  tabs: PexoTab[];
  activeTabId: string | null;
  recentUsage: RecentUsage;
  status: PexoLoadStatus;
  lastLoadedAt: number | null;
  errorMessage: string | null;
}

interface PexoActions {
  loadItems(options?: { force?: boolean }): Promise<void>;
  recordUsage(id: string, time?: number): void;
  openTabByPexoId(pexoId: string, tenantId: string): string;
  activateTab(id: string): void;
  closeTab(id: string): void;
  resetRuntimeTabs(): void;
  reset(): void;
}

function initialState(): PexoState {
  return {
    items: [],
    tabs: [],
    activeTabId: null,
    recentUsage: readRecentUsage(),
    status: 'idle',
    lastLoadedAt: null,
    errorMessage: null,
  };
}

/** The source of the list; the data client's namespace unless a test replaces it. */
export const pexoSource: { list: () => Promise<PexoItem[]> } = {
  list: () => dataClient.pexo.listRuntimeItems(),
};

export const pexoClock = { now: () => Date.now() };

export const usePexoStore = create<PexoState & PexoActions>((set, get) => ({
  ...initialState(),

  async loadItems(options = {}) {
    const state = get();
    if (state.status === 'loading') return;
    if (
      state.status === 'success' &&
      !options.force &&
      state.lastLoadedAt !== null &&
      pexoClock.now() - state.lastLoadedAt < PEXO_RELOAD_AFTER_MS
    ) {
      return;
    }
    set({ status: 'loading', errorMessage: null });
    try {
      const items = await pexoSource.list();
      set({ items, status: 'success', lastLoadedAt: pexoClock.now(), errorMessage: null });
    } catch (error) {
      const message = error instanceof Error && error.message ? error.message : PEXO_LOAD_FAILED;
      set({ status: 'error', errorMessage: message });
    }
  },

  recordUsage(id, time = pexoClock.now()) {
    if (!id.trim()) return;
    const recentUsage = { ...readRecentUsage(), ...get().recentUsage, [id]: time };
    writeRecentUsage(recentUsage);
    set({ recentUsage });
  },

  openTabByPexoId(pexoId, tenantId) {
    const now = pexoClock.now();
    const existing = get().tabs.find((tab) => tab.pexoId === pexoId && tab.tenantId === tenantId);
    if (existing) {
      set((state) => ({
        activeTabId: existing.id,
        tabs: state.tabs.map((tab) =>
          tab.id === existing.id ? { ...tab, lastActivatedAt: now } : tab,
        ),
      }));
      return existing.id;
    }
    const item = get().items.find((entry) => entry.id === pexoId);
    if (!item) return '';
    const tab: PexoTab = {
      id: `pexo-tab-${pexoId}`,
      pexoId,
      tenantId,
      title: item.displayName,
      hostMode: isDesktopShell() ? 'child-webview' : 'iframe',
      createdAt: now,
      lastActivatedAt: now,
      closable: true,
      preserved: true,
    };
    set((state) => ({ tabs: [...state.tabs, tab], activeTabId: tab.id }));
    return tab.id;
  },

  activateTab(id) {
    if (!get().tabs.some((tab) => tab.id === id)) return;
    const now = pexoClock.now();
    set((state) => ({
      activeTabId: id,
      tabs: state.tabs.map((tab) => (tab.id === id ? { ...tab, lastActivatedAt: now } : tab)),
    }));
  },

  closeTab(id) {
    const { tabs, activeTabId } = get();
    const index = tabs.findIndex((tab) => tab.id === id);
    if (index < 0) return;
    const rest = tabs.filter((tab) => tab.id !== id);
    let nextActive = activeTabId;
    if (activeTabId === id) nextActive = (tabs[index - 1] ?? tabs[index + 1])?.id ?? null;
    set({ tabs: rest, activeTabId: nextActive });
  },

  resetRuntimeTabs() {
    set({ tabs: [], activeTabId: null });
  },

  reset() {
    set(initialState());
  },
}));
