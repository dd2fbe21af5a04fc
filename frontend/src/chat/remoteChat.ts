// The server chat client: room lists, one room, message pages and batches, sends, read marks,
// retracts and the service operations, each with its failure text.
import { callOperationEnvelope, callOperationEnvelopes } from '@/api/operationCall';
import { throwEnvelopeError, type Envelope } from '@/api/sessionLoss';
import { operationCatalogue } from '@/graphql/catalogue';
import { entryFromText, type OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { directOperationText, type DirectOperationName } from '@/graphql/directOperations';
import { createLogger } from '@/lib/logger';
import { isRecord } from './messageContent';

const log = createLogger('RemoteChatRepository');
const { chatRooms, messages } = operationCatalogue;

type Raw = Record<string, unknown>;

export const ROOM_PAGE_SIZE = 15;

interface CallRule {
  /** A `data` of false is a failure. */
  falseFails?: boolean;
  /** A missing `data` is a failure. */
  needsData?: boolean;
}

const direct = new Map<DirectOperationName, OperationCatalogueEntry>();
export function directEntry(name: DirectOperationName): OperationCatalogueEntry {
  let entry = direct.get(name);
  if (!entry) {
    entry = entryFromText(name, directOperationText(name));
    direct.set(name, entry);
  }
  return entry;
}

/** The envelope's data, or its refusal by the rule. */
async function accepted<T>(
  envelope: Envelope<unknown>,
  failureText: string,
  rule: CallRule = {},
): Promise<T> {
  const data = envelope.data;
  if (
    envelope.success === false ||
    (rule.falseFails && data === false) ||
    (rule.needsData && (data === undefined || data === null))
  ) {
    return throwEnvelopeError(envelope, failureText);
  }
  return data as T;
}

async function call<T = unknown>(
  entry: OperationCatalogueEntry,
  variables: Raw,
  failureText: string,
  rule: CallRule = {},
): Promise<T> {
  const envelope = await callOperationEnvelope<T>(entry, variables, { fallbackText: failureText });
  return accepted<T>(envelope, failureText, rule);
}

const roomItemFailure = (roomId: string) => `获取聊天室 ${roomId} 失败`;

export interface RoomPage {
  items: unknown[];
  totalCount?: number;
  refreshTime?: number;
  weight?: number;
  hasNextPage: boolean;
}

const numberOr = (value: unknown, fallback: number): number =>
  typeof value === 'number' && Number.isFinite(value) ? value : fallback;

function pageOf(data: unknown): RoomPage {
  const record = isRecord(data) ? data : {};
  return {
    items: Array.isArray(record.items) ? record.items : [],
    totalCount: typeof record.totalCount === 'number' ? record.totalCount : undefined,
    refreshTime: numberOr(record.refreshTime, 0),
    weight: numberOr(record.weight, 0),
    hasNextPage: record.hasNextPage === true,
  };
}

export interface ListRequest {
  pageSize?: number;
  refreshTime?: number;
  serviceNumberId?: string | null;
}

const listRequest = (request: ListRequest) => ({
  request: {
    pageSize: request.pageSize ?? ROOM_PAGE_SIZE,
    refreshTime: Math.max(0, numberOr(request.refreshTime, 0)),
    serviceNumberId: request.serviceNumberId ?? undefined,
  },
});

export class RemoteChatRepository {
  async endRoomList(request: ListRequest): Promise<RoomPage> {
    return pageOf(
      await call(chatRooms.listMyChatRooms, listRequest(request), '获取聊天室列表失败'),
    );
  }

  async robotRoomList(request: ListRequest): Promise<RoomPage> {
    return pageOf(
      await call(chatRooms.listRobotChatRooms, listRequest(request), '获取机器人聊天室列表失败'),
    );
  }

  /** LINE groups; items of another tenant are dropped. */
  async lineGroupList(request: ListRequest, tenantId: string | null): Promise<RoomPage> {
    const page = pageOf(
      await call(chatRooms.listLineGroupChatRooms, listRequest(request), '获取群组聊天室列表失败'),
    );
    const kept = page.items.filter((item) => {
      const itemTenant = isRecord(item) && typeof item.tenantId === 'string' ? item.tenantId : '';
      return !itemTenant || !tenantId || itemTenant === tenantId;
    });
    if (kept.length !== page.items.length) {
      log.warn('[LineGroupList][tenant-filter]', {
        dropped: page.items.length - kept.length,
        tenantId,
      });
    }
    return { ...page, items: kept };
  }

  async weightSyncRoomList(request: {
    serviceNumberId?: string | null;
    weight: number;
    memberId?: string | null;
    pageSize?: number;
  }): Promise<RoomPage> {
    const data = await call(
      chatRooms.syncWeightedChatRooms,
      {
        request: {
          pageIndex: 0,
          pageSize: request.pageSize ?? ROOM_PAGE_SIZE,
          serviceNumberId: request.serviceNumberId ?? undefined,
          weight: Math.max(0, numberOr(request.weight, 0)),
          memberId: request.memberId ?? undefined,
        },
      },
      '同步聊天室列表失败',
    );
    return pageOf(data);
  }

  roomItem(roomId: string): Promise<unknown> {
    return call(chatRooms.roomItem, { request: { roomId } }, roomItemFailure(roomId), {
      needsData: true,
    });
  }

  /**
   * Several rooms in one request: each room's data, or its own refusal, in order. Rejects when
   * the request fails as a whole.
   */
  async roomItems(roomIds: readonly string[]): Promise<Array<PromiseSettledResult<unknown>>> {
    const envelopes = await callOperationEnvelopes(
      chatRooms.roomItem.operationName,
      roomIds.map((roomId) => ({ request: { roomId } })),
    );
    return Promise.allSettled(
      envelopes.map((envelope, index) =>
        accepted(envelope, roomItemFailure(roomIds[index]!), { needsData: true }),
      ),
    );
  }

  async lessThanSequenceMessages(
    roomId: string,
    sequence: number,
    pageSize = 100,
  ): Promise<unknown[]> {
    const data = await call<Raw | null>(
      messages.getLessThanSquenceMessages,
      { request: { pageSize, roomId, sequence } },
      '获取聊天室讯息失败',
    );
    return isRecord(data) && Array.isArray(data.items) ? data.items : [];
  }

  findMessage(roomId: string, id: string): Promise<unknown> {
    return call(messages.findMessage, { request: { roomId, id } }, '查詢訊息失敗', {
      needsData: true,
    });
  }

  async roomsMessageBatch(
    roomIds: readonly string[],
  ): Promise<Array<{ roomId: string; items: unknown[] }>> {
    const ids = [...new Set(roomIds.map((id) => id.trim()).filter(Boolean))];
    const data = await call<unknown>(
      messages.roomsMessageBatch,
      { request: { roomIds: ids } },
      '批量获取聊天室讯息失败',
    );
    if (!Array.isArray(data)) return [];
    return data
      .filter(isRecord)
      .flatMap((entry) =>
        typeof entry.roomId === 'string'
          ? [{ roomId: entry.roomId, items: Array.isArray(entry.items) ? entry.items : [] }]
          : [],
      );
  }

  sendMessage(request: Raw): Promise<unknown> {
    return call(messages.sendMessage, { request }, '发送讯息失败', { needsData: true });
  }

  replyMessage(request: Raw): Promise<unknown> {
    return call(messages.replyMessage, { request }, '回覆訊息失敗', { needsData: true });
  }

  /** The mention notice after a send; its failure is only logged. */
  async at(roomId: string, memberIds: string[], atAll: boolean): Promise<void> {
    try {
      await call(messages.at, { roomId, memberIds, atAll }, '標記 @ 提醒失敗');
    } catch (error) {
      log.warn('標記 @ 提醒失敗', { roomId, error: String(error) });
    }
  }

  async readMessage(roomId: string, sequence?: number): Promise<void> {
    await call(messages.readMessage, { request: { roomId, sequence } }, '標記已讀失敗', {
      falseFails: true,
    });
  }

  async retractMessage(roomId: string, messageId: string): Promise<void> {
    await call(messages.retractMessage, { request: { roomId, messageId } }, '撤回訊息失敗', {
      falseFails: true,
    });
  }

  serviceRoomCheck(roomId: string): Promise<unknown> {
    return call(chatRooms.serviceRoomCheck, { request: { roomId } }, '檢查服務狀態失敗');
  }

  async switchAppointChannel(roomId: string, channel: string): Promise<void> {
    await call(chatRooms.switchAppointChannel, { request: { roomId, channel } }, '切換渠道失敗', {
      falseFails: true,
    });
  }

  agentStart(roomId: string): Promise<unknown> {
    return call(directEntry('AgentStart'), { request: { roomId } }, '接手服務失敗', {
      needsData: true,
    });
  }

  agentStop(request: Raw): Promise<unknown> {
    return call(directEntry('AgentStop'), { request }, '結束服務失敗', { falseFails: true });
  }

  transferMake(roomId: string): Promise<unknown> {
    return call(directEntry('TransferMake'), { request: { roomId } }, '強制接手失敗', {
      falseFails: true,
    });
  }

  transferRobotMake(roomId: string): Promise<unknown> {
    return call(directEntry('TransferRobotMake'), { request: { roomId } }, '機器人接手失敗', {
      falseFails: true,
    });
  }

  transferStart(request: Raw): Promise<unknown> {
    return call(directEntry('TransferStart'), { request }, '發起換手失敗', { falseFails: true });
  }

  transferCancel(roomId: string): Promise<unknown> {
    return call(directEntry('TransferCancel'), { request: { roomId } }, '取消換手失敗', {
      falseFails: true,
    });
  }

  transferComplete(roomId: string): Promise<unknown> {
    return call(directEntry('TransferComplete'), { request: { roomId } }, '完成換手失敗', {
      falseFails: true,
    });
  }

  async transferList(serviceNumberId: string): Promise<unknown[]> {
    const data = await call<unknown>(
      directEntry('TransferList'),
      { request: { serviceNumberId } },
      '取得接續列表失敗',
    );
    return Array.isArray(data) ? data : [];
  }

  executeProcessAction(postbackData: unknown): Promise<unknown> {
    return call(
      directEntry('ExecuteProcessAction'),
      { request: { postbackData } },
      '執行流程卡操作失敗',
    );
  }
}
