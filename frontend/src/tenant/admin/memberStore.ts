// The service number's members per service number: loaded on demand, one load at a time each.
import { create } from 'zustand';
import { tenantAdminApi } from './tenantNamespace';
import type { ServerServiceNumberMember } from '../memberOperations';

export const MEMBERS_LOAD_FAILED = '成員資料載入失敗';

export interface MemberEntry {
  /** The server's rows as answered; screens derive the team rows from them. */
  rows: ServerServiceNumberMember[] | null;
  loading: boolean;
  error: string | null;
}

interface MemberState {
  entries: Record<string, MemberEntry>;
  load(serviceNumberId: string): Promise<void>;
}

const running = new Map<string, Promise<void>>();
const EMPTY: MemberEntry = { rows: null, loading: false, error: null };

export const useMemberStore = create<MemberState>()((set) => {
  const patch = (id: string, next: Partial<MemberEntry>) =>
    set((state) => ({
      entries: { ...state.entries, [id]: { ...(state.entries[id] ?? EMPTY), ...next } },
    }));
  return {
    entries: {},
    load(serviceNumberId) {
      const current = running.get(serviceNumberId);
      if (current) return current;
      patch(serviceNumberId, { loading: true });
      const request = tenantAdminApi()
        .listServiceNumberMembers(serviceNumberId)
        .then((raw) => patch(serviceNumberId, { rows: raw, loading: false, error: null }))
        .catch(() => patch(serviceNumberId, { loading: false, error: MEMBERS_LOAD_FAILED }))
        .finally(() => running.delete(serviceNumberId));
      running.set(serviceNumberId, request);
      return request;
    },
  };
});

export const memberEntryOf = (entries: Record<string, MemberEntry>, id: string): MemberEntry =>
  entries[id] ?? EMPTY;
