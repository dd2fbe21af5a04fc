// The `tenant` operations of the web chat, entry-reason and broadcast tabs: the web chat settings
// and its preset themes, the entry reasons, and the broadcasts with their attachments. Without a
// server data source the reads answer empty values and every write fails with the capability it
// lacks.
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import type { DataClientContext } from '@/api/dataClient';
import { describeUploadAnswer, type UploadedFileDescription } from '@/api/rest/messageUpload';
import { getTheme, listThemes, type ThemeSummary } from '@/api/rest/themes';
import { operationCatalogue } from '@/graphql/catalogue';

const { tenant: ops } = operationCatalogue;

export const CONTENT_CAPABILITY_TEXTS = {
  webchat: '目前資料源不支援 WebChat 設定寫側',
  entryReasons: '目前資料源不支援進線原因寫側',
  broadcasts: '目前資料源不支援群發寫側',
} as const;

type Json = Record<string, unknown>;
const recordOf = (value: unknown): Json =>
  value && typeof value === 'object' && !Array.isArray(value) ? (value as Json) : {};

export interface PageAnswer<T> {
  items: T[];
  totalCount: number;
  count: number;
  hasNextPage: boolean;
  pageIndex: number;
  refreshTime: number;
}

export interface InboundReasonPage extends PageAnswer<Json> {
  webchatUrl: string;
}

function pageOf(data: unknown): PageAnswer<Json> {
  const record = recordOf(data);
  const items = (Array.isArray(record.items) ? record.items : []).map(recordOf);
  const number = (value: unknown, fallback: number) =>
    typeof value === 'number' && Number.isFinite(value) ? value : fallback;
  return {
    items,
    totalCount: number(record.totalCount, items.length),
    count: number(record.count, items.length),
    hasNextPage: record.hasNextPage === true,
    pageIndex: number(record.pageIndex, 0),
    refreshTime: number(record.refreshTime, 0),
  };
}

export interface WebchatSaveRequest {
  serviceNumberId: string;
  themeConfigJson: string;
  floatWindowJson: string;
  monitorRulesJson: string;
  featureConfigJson: string;
  sourceThemeId?: string;
}

export interface InboundReasonListRequest {
  key?: string;
  pageIndex?: number;
  pageSize?: number;
  sourceType?: string;
  status?: string;
  serviceNumberId?: string;
}

export interface InboundReasonSaveRequest {
  id?: string;
  sourceName: string;
  description?: string;
  sourceType: string;
  businessId?: string;
  status: boolean;
  validityPeriod?: number;
  serviceNumberId?: string;
  labelIds: string[];
}

export interface BroadcastWriteRequest {
  serviceNumberId: string;
  name: string;
  remark: string;
  labelIds: string[];
  matchLogic: 'AND' | 'OR';
  channel?: string;
  content: Array<{ index: number; type: string; content: string }>;
  broadcastTime?: number;
}

const SAVE_WEBCHAT_FAILED = '儲存 WebChat 設定失敗';
const SAVE_REASON_FAILED = '保存進線原因失敗';

/** true answers true; false, or a refusal without msg, answers false; a msg is an error. */
async function flagCall(
  entry: (typeof ops)[keyof typeof ops],
  variables: Json,
  fallbackText: string,
): Promise<boolean> {
  const envelope = await callOperationEnvelope<unknown>(entry, variables, { fallbackText });
  if (envelope.success === false && typeof envelope.msg === 'string' && envelope.msg)
    throw new Error(envelope.msg);
  return envelope.success !== false && envelope.data === true;
}

function serverContentOperations() {
  return {
    async getServiceNumberWebchat(serviceNumberId: string): Promise<Json | null> {
      const envelope = await callOperationEnvelope<unknown>(
        ops.serviceNumberWebchatItem,
        { request: { serviceNumberId } },
        { fallbackText: '載入 WebChat 設定失敗' },
      );
      if (envelope.success === false)
        throw new Error(
          (typeof envelope.msg === 'string' && envelope.msg) || '載入 WebChat 設定失敗',
        );
      return envelope.data ? recordOf(envelope.data) : null;
    },

    async saveServiceNumberWebchat(request: WebchatSaveRequest, headerImage?: File): Promise<void> {
      const data = await callOperation<unknown>(
        ops.saveServiceNumberWebchat,
        { request: { ...request, headerImage: null } },
        { fallbackText: SAVE_WEBCHAT_FAILED, files: headerImage ? [headerImage] : undefined },
      );
      if (data !== true) throw new Error(SAVE_WEBCHAT_FAILED);
    },

    listServiceNumberWebchatThemes: (): Promise<ThemeSummary[]> => listThemes(),

    async getServiceNumberWebchatTheme(themeId: string): Promise<Json | null> {
      const theme = await getTheme<Json>(themeId);
      return theme ? recordOf(theme) : null;
    },

    async listInboundReasons(request: InboundReasonListRequest): Promise<InboundReasonPage> {
      const key = request.key?.trim();
      const sent: Json = {
        pageIndex: request.pageIndex ?? 0,
        pageSize: request.pageSize ?? 20,
      };
      if (key) sent.key = key;
      if (request.sourceType) sent.sourceType = request.sourceType;
      if (request.serviceNumberId) sent.serviceNumberId = request.serviceNumberId;
      const data = await callOperation<unknown>(
        ops.inboundReasonList,
        { request: sent },
        { fallbackText: '載入進線原因失敗' },
      );
      const webchatUrl = recordOf(data).webchatUrl;
      return { ...pageOf(data), webchatUrl: typeof webchatUrl === 'string' ? webchatUrl : '' };
    },

    async saveInboundReason(request: InboundReasonSaveRequest): Promise<Json> {
      const data = await callOperation<unknown>(
        ops.saveInboundReason,
        { request },
        { fallbackText: SAVE_REASON_FAILED },
      );
      const saved = recordOf(data);
      if (typeof saved.id !== 'string' || !saved.id) throw new Error(SAVE_REASON_FAILED);
      return saved;
    },

    enableInboundReason: (id: string) =>
      flagCall(ops.enableInboundReason, { enableInboundReasonId: id }, '啟用進線來源失敗'),
    disableInboundReason: (id: string) =>
      flagCall(ops.disableInboundReason, { disableInboundReasonId: id }, '停用進線來源失敗'),
    deleteInboundReason: (id: string) =>
      flagCall(ops.deleteInboundReason, { deleteInboundReasonId: id }, '刪除進線來源失敗'),

    async listBroadcasts(serviceNumberId: string): Promise<PageAnswer<Json>> {
      const data = await callOperation<unknown>(
        ops.broadcastList,
        { request: { serviceNumberId, pageIndex: 0, pageSize: 20 } },
        { fallbackText: '載入群發資料失敗' },
      );
      return pageOf(data);
    },

    async getBroadcast(id: string): Promise<Json> {
      return recordOf(
        await callOperation<unknown>(
          ops.broadcastItem,
          { request: { id } },
          { fallbackText: '載入群發詳情失敗' },
        ),
      );
    },

    async createBroadcast(request: BroadcastWriteRequest): Promise<Json> {
      const fallbackText = '建立群發失敗';
      const data = recordOf(
        await callOperation<unknown>(ops.createBroadcast, { request }, { fallbackText }),
      );
      if (typeof data.id !== 'string' || !data.id) throw new Error(fallbackText);
      return data;
    },

    async updateBroadcast(request: BroadcastWriteRequest & { id: string }): Promise<void> {
      const fallbackText = '更新群發失敗';
      const data = await callOperation<unknown>(ops.updateBroadcast, { request }, { fallbackText });
      if (data !== true) throw new Error(fallbackText);
    },

    deleteBroadcast: (id: string) =>
      flagCall(ops.deleteBroadcast, { request: { id } }, '刪除群發失敗'),

    async uploadBroadcastAttachment(
      file: File,
      messageType: 'Image' | 'File',
      onProgress?: (percent: number) => void,
    ): Promise<UploadedFileDescription> {
      const envelope = await callOperationEnvelope<unknown>(
        ops.uploadBroadcastAttachment,
        { request: { file: null, messageType } },
        { fallbackText: '上传失败', files: [file] },
      );
      const uploaded = describeUploadAnswer(envelope as Json);
      onProgress?.(100);
      return uploaded;
    },
  };
}

export type ContentOperations = ReturnType<typeof serverContentOperations>;

const refuse = (capability: string) => () => Promise.reject(new Error(capability));
const emptyPage = () => ({
  items: [],
  totalCount: 0,
  count: 0,
  hasNextPage: false,
  pageIndex: 0,
  refreshTime: 0,
});

function localContentOperations(): ContentOperations {
  const t = CONTENT_CAPABILITY_TEXTS;
  return {
    getServiceNumberWebchat: () => Promise.resolve(null),
    saveServiceNumberWebchat: refuse(t.webchat),
    listServiceNumberWebchatThemes: () => Promise.resolve([]),
    getServiceNumberWebchatTheme: () => Promise.resolve(null),
    listInboundReasons: () => Promise.resolve({ ...emptyPage(), webchatUrl: '' }),
    saveInboundReason: refuse(t.entryReasons),
    enableInboundReason: refuse(t.entryReasons),
    disableInboundReason: refuse(t.entryReasons),
    deleteInboundReason: refuse(t.entryReasons),
    listBroadcasts: () => Promise.resolve(emptyPage()),
    getBroadcast: refuse(t.broadcasts),
    createBroadcast: refuse(t.broadcasts),
    updateBroadcast: refuse(t.broadcasts),
    deleteBroadcast: refuse(t.broadcasts),
    uploadBroadcastAttachment: refuse(t.broadcasts),
  };
}

export function createContentOperations(context: DataClientContext): ContentOperations {
  if (context.dataMode !== 'real') return localContentOperations();
  return serverContentOperations();
}
