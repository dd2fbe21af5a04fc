// The identity a secretary serves each room as, and the service number's identities: loaded once
// per service number, chosen per room, and turned into the tag of every message to the customer.
import { create } from 'zustand';
import { createLogger } from '@/lib/logger';
import { registerSessionPart, SCOPE_ENDS, sessionGuard } from '@/session/accountSession';
import { memberOperations } from '@/tenant/memberOperations';
import { knownRoom } from '../stores/roomListStore';
import { isServiceRoom } from '../chatTypes';
import {
  chooseIdentity,
  identityTagOf,
  initialSendIdentity,
  type SendIdentity,
  type ServiceIdentity,
} from './serviceRules';
import { currentMe } from './serviceScope';

const log = createLogger('ChatService');

interface IdentityState {
  byServiceNumber: Record<string, ServiceIdentity[]>;
  modeByRoom: Record<string, SendIdentity>;
  selectedByRoom: Record<string, string>;
}

export const useIdentityStore = create<IdentityState>(() => ({
  byServiceNumber: {},
  modeByRoom: {},
  selectedByRoom: {},
}));

function identityOf(raw: {
  id?: string | null;
  name?: string | null;
  avatarId?: string | null;
  type?: string | null;
}): ServiceIdentity | null {
  if (!raw.id) return null;
  return {
    id: raw.id,
    name: raw.name?.trim() || raw.id,
    avatarId: raw.avatarId ?? undefined,
    type: raw.type?.toLowerCase() === 'boss' ? 'Boss' : 'Assistant',
  };
}

/** Loads the service number's identities; a failure keeps what was known. */
export async function loadIdentities(serviceNumberId: string): Promise<ServiceIdentity[]> {
  const stillCurrent = sessionGuard();
  try {
    const list = (await memberOperations.listIdentities(serviceNumberId))
      .map(identityOf)
      .filter((identity): identity is ServiceIdentity => identity !== null);
    if (!stillCurrent()) return list;
    useIdentityStore.setState((state) => ({
      byServiceNumber: { ...state.byServiceNumber, [serviceNumberId]: list },
    }));
    return list;
  } catch (error) {
    log.warn('identities did not load', { serviceNumberId, error: String(error) });
    return useIdentityStore.getState().byServiceNumber[serviceNumberId] ?? [];
  }
}

export function sendIdentityOf(roomId: string): SendIdentity {
  return useIdentityStore.getState().modeByRoom[roomId] ?? initialSendIdentity(currentMe().role);
}

/** "使用{{name}}服務": a Boss identity serves as the owner, any other as the assistant. */
export function chooseSendIdentity(roomId: string, mode: SendIdentity, identityId?: string): void {
  useIdentityStore.setState((state) => ({
    modeByRoom: { ...state.modeByRoom, [roomId]: mode },
    selectedByRoom: identityId
      ? { ...state.selectedByRoom, [roomId]: identityId }
      : state.selectedByRoom,
  }));
}

export function selectedIdentityOf(roomId: string): ServiceIdentity | null {
  const room = knownRoom(roomId);
  const state = useIdentityStore.getState();
  const list = (room?.serviceNumberId && state.byServiceNumber[room.serviceNumberId]) || [];
  return chooseIdentity(list, state.selectedByRoom[roomId], currentMe().role);
}

/** Loads the identities of a service room's service number once, for a send before its window. */
export async function loadIdentitiesFor(roomId: string): Promise<void> {
  const room = knownRoom(roomId);
  if (!room || !isServiceRoom(room) || !room.serviceNumberId) return;
  if (useIdentityStore.getState().byServiceNumber[room.serviceNumberId]) return;
  await loadIdentities(room.serviceNumberId);
}

/** The "ServiceIdentity" tag of a send to a service room, or null. */
export function identityTagFor(roomId: string): Record<string, unknown> | null {
  const room = knownRoom(roomId);
  if (!room || !isServiceRoom(room)) return null;
  const list =
    (room.serviceNumberId && useIdentityStore.getState().byServiceNumber[room.serviceNumberId]) ||
    [];
  const tag = identityTagOf(sendIdentityOf(roomId), selectedIdentityOf(roomId), list);
  return tag ? { ...tag } : null;
}

export function resetIdentities(): void {
  useIdentityStore.setState({ byServiceNumber: {}, modeByRoom: {}, selectedByRoom: {} });
}

registerSessionPart({ name: 'send identities', ends: SCOPE_ENDS, drop: resetIdentities });
