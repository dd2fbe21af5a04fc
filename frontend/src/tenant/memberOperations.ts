// The member and employee operations of the tenant facade: a room's members, adding and removing
// them, binding assistants, the service number's members, assistants and identities, and the
// tenant's employees by id.
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import type { Envelope } from '@/api/sessionLoss';
import { operationCatalogue } from '@/graphql/catalogue';
import type { ServerEmployee } from './employeeServer';

const ops = operationCatalogue.tenant;

export interface ServerRoomMember {
  id?: string | null;
  memberId?: string | null;
  type?: string | null;
  status?: string | null;
  privilege?: string | null;
  userInfo?: { id?: string | null; name?: string | null; avatarId?: string | null } | null;
}

export interface ServerServiceNumberMember {
  id?: string | null;
  memberId?: string | null;
  accountId?: string | null;
  status?: string | null;
  privilege?: string | null;
  employeeInfo?: { name?: string | null; avatarId?: string | null } | null;
}

export interface ServerAssistant {
  id?: string | null;
  name?: string | null;
  avatarId?: string | null;
  type?: string | null;
  status?: string | null;
}

/** A list answered as an array, or as an object holding one under items/list/data. */
function listOf<T>(data: unknown): T[] {
  if (Array.isArray(data)) return data as T[];
  if (data && typeof data === 'object') {
    for (const key of ['items', 'list', 'data']) {
      const inner = (data as Record<string, unknown>)[key];
      if (Array.isArray(inner)) return inner as T[];
    }
  }
  return [];
}

export const memberOperations = {
  async listRoomMembers(
    roomId: string,
    options: { includeDeletedUserSnapshots?: boolean } = {},
  ): Promise<ServerRoomMember[]> {
    const data = await callOperation<unknown>(
      ops.memberList,
      { request: { roomId, ...options } },
      { fallbackText: '取得成員列表失敗' },
    );
    return listOf<ServerRoomMember>(data);
  },

  /** The raw envelopes: callers decide what a refusal means. */
  addRoomMembers(roomId: string, memberIds: string[]): Promise<Envelope> {
    return callOperationEnvelope(
      ops.addRoomMembers,
      { request: { roomId, memberIds } },
      { fallbackText: 'Add task member failed' },
    );
  },

  deleteRoomMembers(roomId: string, memberIds: string[]): Promise<Envelope> {
    return callOperationEnvelope(
      ops.deleteRoomMembers,
      { request: { roomId, memberIds } },
      { fallbackText: 'Remove task member failed' },
    );
  },

  bindAssistantToRoom(roomId: string, assistantIds: string[]): Promise<Envelope> {
    return callOperationEnvelope(
      ops.bindAssistantToRoom,
      { request: { roomId, assistantIds } },
      { fallbackText: 'Bind task assistant failed' },
    );
  },

  unbindAssistantFromRoom(roomId: string, assistantId: string): Promise<Envelope> {
    return callOperationEnvelope(
      ops.unbindAssistantFromRoom,
      { request: { roomId, assistantId } },
      { fallbackText: 'Remove task assistant failed' },
    );
  },

  async listServiceNumberMembers(serviceNumberId: string): Promise<ServerServiceNumberMember[]> {
    const page = await callOperation<unknown>(
      ops.serviceNumberMemberList,
      { request: { serviceNumberId, refreshTime: 0, pageSize: 500 } },
      { fallbackText: '取得服務號成員失敗' },
    );
    return listOf<ServerServiceNumberMember>(page);
  },

  async listAssistants(serviceNumberId: string): Promise<ServerAssistant[]> {
    const data = await callOperation<unknown>(
      ops.assistantRoomList,
      { request: { serviceNumberId } },
      { fallbackText: '取得助理列表失敗' },
    );
    return listOf<ServerAssistant>(data);
  },

  async listIdentities(serviceNumberId: string): Promise<ServerAssistant[]> {
    const data = await callOperation<unknown>(
      ops.identityList,
      { request: { serviceNumberId } },
      { fallbackText: '取得身份列表失敗' },
    );
    return listOf<ServerAssistant>(data);
  },

  async employeesByIds(ids: string[]): Promise<ServerEmployee[]> {
    if (ids.length === 0) return [];
    const data = await callOperation<unknown>(
      ops.tenantEmployeeBatch,
      { request: { ids } },
      { fallbackText: '取得員工資料失敗' },
    );
    return listOf<ServerEmployee>(data);
  },

  employee(id: string): Promise<ServerEmployee> {
    return callOperation<ServerEmployee>(
      ops.tenantEmployee,
      { request: { id } },
      { fallbackText: '取得員工資料失敗' },
    );
  },
};

export type MemberOperations = typeof memberOperations;
