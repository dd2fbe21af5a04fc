// The robot operations of the `tenant` namespace: the AI service status, my robots, robot orders
// and their payment, the attached robot's knowledge and role prompt. Without a server data
// source reads answer empty values and writes fail with the capability they lack.
import { callOperation } from '@/api/operationCall';
import type { DataClientContext } from '@/api/dataClient';
import { operationCatalogue } from '@/graphql/catalogue';
import { orderCall, QUOTA_CAPABILITY_TEXTS } from '../quota/quotaOperations';
import { recordOf, type Json } from '../quota/quotaRecords';
import { myRobotOf, type MyRobot } from './robotRecords';

const { tenant: ops } = operationCatalogue;

export const ROBOT_CAPABILITY_TEXT = '目前資料源不支援機器人設定寫側';

/** The attached robot a knowledge operation acts on. */
export interface RobotScope {
  robotId: string;
  robotServiceId: string;
  serviceNumberId: string;
}

export interface CreateRobotOrderRequest {
  velnokTenantId: string;
  pricingConfigId: string | null;
  pricingCode: string;
  pricingItemId: string;
  useTrial: boolean;
  identityType: 'VirtualPersona';
  name: string;
  deductDirvoPoints: number;
  payableCash: number;
  bizId?: string;
}

export interface MyRobotPage {
  count: number;
  trialUsed: boolean;
  items: MyRobot[];
}

/** Submissions answer the data object when it is one, else whether data was truthy. */
const submission = (data: unknown): Json | boolean =>
  data && typeof data === 'object' && !Array.isArray(data) ? (data as Json) : !!data;

function serverRobotOperations() {
  const call = (entry: (typeof ops)[keyof typeof ops], request: object, fallbackText: string) =>
    callOperation<unknown>(entry, { request }, { fallbackText });
  return {
    async setServiceNumberAiServiceStatus(serviceNumberId: string): Promise<Json> {
      return recordOf(
        await call(
          ops.setServiceNumberAiServiceStatus,
          { serviceNumberId, enabled: true },
          '設定 AI 服務狀態失敗',
        ),
      );
    },

    async listMyRobots(): Promise<MyRobotPage> {
      const data = recordOf(
        await call(ops.myRobotList, { pricingCode: 'AI_LIMIT' }, '載入機器人失敗'),
      );
      const items = (Array.isArray(data.items) ? data.items : []).map(myRobotOf);
      return {
        count: Number(data.count) || items.length,
        trialUsed: data.trialUsed === true,
        items,
      };
    },

    async getMyRobotActive(
      robotId: string,
    ): Promise<{ expireTime: number | null; status: string | null }> {
      const data = recordOf(
        await call(ops.myRobotActiveByRobotId, { robotId }, '讀取 AI 服務輔助狀態失敗'),
      );
      const inner = data.data && typeof data.data === 'object' ? recordOf(data.data) : data;
      return {
        expireTime: typeof inner.expireTime === 'number' ? inner.expireTime : null,
        status: typeof inner.status === 'string' ? inner.status : null,
      };
    },

    async updateMyRobot(request: { id: string; name: string }): Promise<boolean> {
      return !!(await call(ops.updateMyRobot, request, '更新機器人失敗'));
    },

    async deleteMyRobot(id: string): Promise<boolean> {
      return !!(await call(ops.deleteMyRobot, { id }, '刪除機器人失敗'));
    },

    createRobotOrder: (request: CreateRobotOrderRequest) =>
      orderCall(ops.createRobotOrder, request, '建立機器人訂單失敗'),
    payRobotOrder: (request: { orderId: string; velnokTenantId: string }) =>
      orderCall(ops.payRobotOrder, request, '支付訂單失敗'),
    getRobotOrderStatus: (orderId: string) =>
      orderCall(ops.robotOrderStatus, { orderId }, '讀取訂單狀態失敗'),

    getRobotServiceAssets: (scope: RobotScope) =>
      call(ops.robotServiceAssets, scope, '讀取知識內容失敗'),
    getRobotPromptConfig: (scope: RobotScope) =>
      call(ops.robotServicePromptConfig, scope, '讀取角色設定失敗'),
    async saveRobotPromptConfig(scope: RobotScope, promptConfig: object): Promise<boolean> {
      return !!(await call(
        ops.saveRobotServicePromptConfig,
        { ...scope, promptConfig },
        '角色設定更新失敗',
      ));
    },

    setRobotWebSite: async (scope: RobotScope, url: string) =>
      submission(
        await call(ops.setRobotServiceWebSite, { ...scope, webSites: [{ url }] }, '新增網站失敗'),
      ),
    setRobotVideoLink: async (scope: RobotScope, youtubeLink: string) =>
      submission(
        await call(
          ops.setRobotServiceYoutubeLink,
          { ...scope, youtubeContents: [{ youtubeLink }] },
          '新增影片連結失敗',
        ),
      ),
    setRobotPlainText: async (scope: RobotScope, content: string) =>
      submission(await call(ops.setRobotServicePlainText, { ...scope, content }, '新增文本失敗')),
    async uploadRobotAttachment(scope: RobotScope, file: File): Promise<Json | boolean> {
      const data = await callOperation<unknown>(
        ops.uploadRobotServiceAttachment,
        { request: { ...scope, file: null } },
        { fallbackText: '上傳檔案失敗', files: [file] },
      );
      return submission(data);
    },
    getRobotAttachmentProgress: (scope: RobotScope, taskId: string) =>
      call(ops.robotServiceAttachmentProgress, { ...scope, taskId }, '讀取處理進度失敗'),

    deleteRobotWebSite: (scope: RobotScope, url: string) =>
      call(ops.deleteRobotServiceWebSite, { ...scope, webSite: [url] }, '刪除失敗'),
    deleteRobotVideoLink: (scope: RobotScope, link: string) =>
      call(ops.deleteRobotServiceYoutubeLink, { ...scope, youtubeLinks: [link] }, '刪除失敗'),
    deleteRobotPlainText: (scope: RobotScope, content: string) =>
      call(ops.deleteRobotServicePlainText, { ...scope, content }, '刪除失敗'),
    deleteRobotFile: (scope: RobotScope, fileName: string) =>
      call(ops.deleteRobotServiceFile, { ...scope, fileNames: [fileName] }, '刪除失敗'),
    downloadRobotAttachment: (request: { robotServiceId: string; filePath: string }) =>
      call(ops.downloadRobotServiceAttachment, request, '下載失敗'),
  };
}

export type RobotOperations = ReturnType<typeof serverRobotOperations>;

const refuse = (text: string) => () => Promise.reject(new Error(text));

function localRobotOperations(): RobotOperations {
  const t = ROBOT_CAPABILITY_TEXT;
  return {
    setServiceNumberAiServiceStatus: refuse(t),
    listMyRobots: () => Promise.resolve({ count: 0, trialUsed: false, items: [] }),
    getMyRobotActive: () => Promise.resolve({ expireTime: null, status: null }),
    updateMyRobot: refuse(t),
    deleteMyRobot: refuse(t),
    createRobotOrder: refuse(QUOTA_CAPABILITY_TEXTS.createRobotOrder),
    payRobotOrder: refuse(QUOTA_CAPABILITY_TEXTS.payOrder),
    getRobotOrderStatus: refuse(QUOTA_CAPABILITY_TEXTS.payOrder),
    getRobotServiceAssets: () => Promise.resolve({ assets: [] }),
    getRobotPromptConfig: () => Promise.resolve(null),
    saveRobotPromptConfig: refuse(t),
    setRobotWebSite: refuse(t),
    setRobotVideoLink: refuse(t),
    setRobotPlainText: refuse(t),
    uploadRobotAttachment: refuse(t),
    getRobotAttachmentProgress: refuse(t),
    deleteRobotWebSite: refuse(t),
    deleteRobotVideoLink: refuse(t),
    deleteRobotPlainText: refuse(t),
    deleteRobotFile: refuse(t),
    downloadRobotAttachment: refuse(t),
  };
}

export function createRobotOperations(context: DataClientContext): RobotOperations {
  return context.dataMode === 'real' ? serverRobotOperations() : localRobotOperations();
}
