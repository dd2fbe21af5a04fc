// The service number's members per service number: loaded on demand, one load at a time each.
import { create } from 'zustand';
import { registerSessionPart, SCOPE_ENDS, sessionGuard } from '@/session/accountSession';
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
      // the answer of a load of an ended session is not kept
      const stillCurrent = sessionGuard();
      const request = tenantAdminApi()
        .listServiceNumberMembers(serviceNumberId)
        .then((raw) => {
          if (stillCurrent()) patch(serviceNumberId, { rows: raw, loading: false, error: null });
        })
        .catch(() => {
          if (stillCurrent())
            patch(serviceNumberId, { loading: false, error: MEMBERS_LOAD_FAILED });
        })
        .finally(() => {
          if (running.get(serviceNumberId) === request) running.delete(serviceNumberId);
        });
      running.set(serviceNumberId, request);
      return request;
    },
  };
});

registerSessionPart({
  name: 'service number members',
  ends: SCOPE_ENDS,
  drop: () => {
    running.clear();
    useMemberStore.setState({ entries: {} });
  },
});

export const memberEntryOf = (entries: Record<string, MemberEntry>, id: string): MemberEntry =>
  entries[id] ?? EMPTY;
