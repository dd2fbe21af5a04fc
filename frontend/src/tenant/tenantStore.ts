// The tenant context store: the session's tenant half and the per-tenant channel lists, persisted
// as "lumo_tenant_context" (version 1). Channel secrets stay in memory only.
import { create } from 'zustand';
import { createJSONStorage, persist } from 'zustand/middleware';
import type { CallConfig, TenantContext, TenantEmployeeProfile } from './tenantTypes';
import type { PersonalTenantChannelList } from './channelList';

export const TENANT_STORAGE_KEY = 'lumo_tenant_context';

export interface TenantStoreState {
  context: TenantContext | null;
  personalTenantChannelLists: Record<string, PersonalTenantChannelList>;
  setTenantContext(context: TenantContext | null): void;
  setCurrentTenantId(id: string | null): void;
  setCurrentEmployee(profile: TenantEmployeeProfile | null): void;
  setPersonalTenantChannelList(tenantId: string, list: PersonalTenantChannelList): void;
  setCallConfig(tenantId: string, config: CallConfig | null): void;
  clearTenantContext(): void;
}

type Persisted = Pick<TenantStoreState, 'context' | 'personalTenantChannelLists'>;

function withoutSecrets(
  lists: Record<string, PersonalTenantChannelList>,
): Record<string, PersonalTenantChannelList> {
  return Object.fromEntries(
    Object.entries(lists).map(([tenantId, list]) => [
      tenantId,
      Object.fromEntries(
        Object.entries(list).map(([name, channel]) => {
          if (!channel) return [name, channel];
          return [
            name,
            Object.fromEntries(Object.entries(channel).filter(([key]) => key !== 'channelSecret')),
          ];
        }),
      ) as unknown as PersonalTenantChannelList,
    ]),
  );
}

export const useTenantStore = create<TenantStoreState>()(
  persist(
    (set, get) => ({
      context: null,
      personalTenantChannelLists: {},
      setTenantContext: (context) => set({ context }),
      setCurrentTenantId: (id) => {
        const { context } = get();
        if (context) set({ context: { ...context, currentTenantId: id } });
      },
      setCurrentEmployee: (profile) => {
        const { context } = get();
        if (context) set({ context: { ...context, currentEmployee: profile } });
      },
      setPersonalTenantChannelList: (tenantId, list) =>
        set({
          personalTenantChannelLists: { ...get().personalTenantChannelLists, [tenantId]: list },
        }),
      setCallConfig: (tenantId, config) => {
        const { context } = get();
        if (!context?.currentTenantInfo || context.currentTenantId !== tenantId) return;
        set({
          context: {
            ...context,
            currentTenantInfo: { ...context.currentTenantInfo, callConfig: config },
          },
        });
      },
      clearTenantContext: () => set({ context: null, personalTenantChannelLists: {} }),
    }),
    {
      name: TENANT_STORAGE_KEY,
      version: 1,
      storage: createJSONStorage(() => localStorage),
      partialize: (state): Persisted => ({
        context: state.context,
        personalTenantChannelLists: withoutSecrets(state.personalTenantChannelLists),
      }),
    },
  ),
);

export const tenantStore = useTenantStore;
