// The quota and points operations of the `tenant` namespace: the quota detail, charge rules,
// packages, retention add-ons, the points authorisation, balance and audit, orders and their
// payment. Without a server data source reads answer empty values and orders fail.
import { callOperation, callOperationEnvelope } from '@/api/operationCall';
import type { DataClientContext } from '@/api/dataClient';
import type { Envelope } from '@/api/sessionLoss';
import { envelopeError } from '@/api/sessionLoss';
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { operationCatalogue } from '@/graphql/catalogue';
import {
  EMPTY_AUDIT_PAGE,
  EMPTY_QUOTA_DETAIL,
  auditPageOf,
  authorizationOf,
  balanceOf,
  chargeRulesOf,
  orderPageOf,
  packagesOf,
  quotaDetailOf,
  recordOf,
  retentionStateOf,
  type AuditPage,
  type ChargeRule,
  type Json,
  type OrderPage,
  type PointAuthorization,
  type PointBalance,
  type PricingPackage,
  type QuotaDetail,
  type RetentionState,
} from './quotaRecords';

const { tenant: ops } = operationCatalogue;

export const QUOTA_CAPABILITY_TEXTS = {
  createQuotaOrder: '目前資料源不支援建立配額訂單',
  payQuotaOrder: '目前資料源不支援支付配額訂單',
  createRobotOrder: '目前資料源不支援購買機器人',
  payOrder: '目前資料源不支援支付訂單',
  cancelRetentionOrder: '目前資料源不支援取消保留天數加購訂單',
} as const;

export interface CreateQuotaOrderRequest {
  velnokTenantId: string;
  bizId: string;
  pricingConfigId: string | null;
  pricingCode: string;
  pricingItemId: string;
  durationDays?: number | null;
  priceCny: number;
  originalPriceCny: number;
  adjustmentAmountCny: null;
  adjustmentType: null;
  adjustmentRemark: null;
  creditSourceOrderId: null;
  creditSourceAddonId: null;
  creditSnapshotJson: null;
  identityType: null;
  name: null;
  refundLumoPoints: null;
  useTrial: false;
  deductDirvoPoints: number;
  payableCash: number;
}

export interface PayQuotaOrderRequest {
  orderId: string;
  velnokTenantId: string;
  tenantId: string;
  resultURL: string;
  cancelURL: string;
}

/** An order operation's data record as the server sent it (an empty record when absent). */
export async function orderCall(
  entry: OperationCatalogueEntry,
  request: object,
  fallbackText: string,
): Promise<Json> {
  const envelope = await callOperationEnvelope<unknown>(entry, { request }, { fallbackText });
  if (envelope.success === false) throw envelopeError(envelope, fallbackText);
  return recordOf(envelope.data);
}

const envelopeOf = (envelope: Envelope<unknown>) => ({
  success: envelope.success === true,
  data: envelope.data ?? null,
  msg: envelope.msg ?? '',
});

function serverQuotaOperations() {
  return {
    async getTenantQuotaUsageDetail(tenantId: string): Promise<QuotaDetail> {
      const data = await callOperation<unknown>(
        ops.tenantQuotaUsageDetail,
        { request: { tenantId } },
        { fallbackText: '載入我的配額失敗' },
      );
      return quotaDetailOf(data);
    },

    async listTenantQuotaPlanChargeRules(itemId: string): Promise<ChargeRule[]> {
      const data = await callOperation<unknown>(
        ops.tenantQuotaPlanChargeRuleList,
        { request: { itemId } },
        { fallbackText: '載入方案規則失敗' },
      );
      return chargeRulesOf(data);
    },

    async getTenantRetentionAddonCurrent(request: {
      tenantId: string;
      quotaCode: string;
    }): Promise<RetentionState> {
      const data = await callOperation<unknown>(
        ops.tenantRetentionAddonCurrent,
        { request },
        { fallbackText: '載入保存天數方案失敗' },
      );
      return retentionStateOf(data);
    },

    async cancelTenantRetentionAddonOrder(orderId: string): Promise<boolean> {
      const data = await callOperation<unknown>(
        ops.cancelTenantRetentionAddonOrder,
        { request: { orderId } },
        { fallbackText: '刪除訂單失敗' },
      );
      return data === true;
    },

    async listPricingPackages(pricingCode: string): Promise<PricingPackage[]> {
      const data = await callOperation<unknown>(
        ops.pricingPackageItemListByCode,
        { request: { pricingCode } },
        { fallbackText: '擴充包載入失敗' },
      );
      return packagesOf(data);
    },

    async getPointAuthorization(tenantId: string): Promise<PointAuthorization> {
      const data = await callOperation<unknown>(
        ops.pointAuthItem,
        { tenantId },
        { fallbackText: '載入點數授權失敗' },
      );
      return authorizationOf(data);
    },

    async authorizePoint(request: { tenantId: string; openId: string }) {
      const fallbackText = '更新授權狀態失敗';
      return envelopeOf(
        await callOperationEnvelope<unknown>(ops.authorizePoint, { request }, { fallbackText }),
      );
    },

    async unauthorizePoint(tenantId: string) {
      const fallbackText = '更新授權狀態失敗';
      return envelopeOf(
        await callOperationEnvelope<unknown>(ops.unauthorizePoint, { tenantId }, { fallbackText }),
      );
    },

    async listPointAudits(request: { tenantId: string; pageIndex: number }): Promise<AuditPage> {
      const data = await callOperation<unknown>(
        ops.pointAuditList,
        { request },
        { fallbackText: '載入近期消費記錄失敗' },
      );
      return auditPageOf(data);
    },

    async getCurrentLumoPoint(): Promise<PointBalance> {
      const data = await callOperation<unknown>(ops.currentLumoPoint, undefined, {
        fallbackText: '載入點數餘額失敗',
      });
      return balanceOf(data);
    },

    async listTenantOrders(request: {
      pageIndex: number;
      bizId?: string;
      status?: string;
    }): Promise<OrderPage> {
      const data = await callOperation<unknown>(
        ops.tenantOrderList,
        { request },
        { fallbackText: '載入訂單失敗' },
      );
      return orderPageOf(data);
    },

    getTenantOrderItem: (orderId: string) =>
      orderCall(ops.tenantOrderItem, { orderId }, '載入訂單失敗'),
    createQuotaOrder: (request: CreateQuotaOrderRequest) =>
      orderCall(ops.createQuotaOrder, request, '購買延長包失敗'),
    payQuotaOrder: (request: PayQuotaOrderRequest) =>
      orderCall(ops.payQuotaOrder, request, '支付配額訂單失敗'),
  };
}

export type QuotaOperations = ReturnType<typeof serverQuotaOperations>;

const fail = (text: string) => () => Promise.reject(new Error(text));
const notDone = () => Promise.resolve({ success: false, data: false, msg: '' });

function localQuotaOperations(): QuotaOperations {
  const t = QUOTA_CAPABILITY_TEXTS;
  return {
    getTenantQuotaUsageDetail: () => Promise.resolve(structuredClone(EMPTY_QUOTA_DETAIL)),
    listTenantQuotaPlanChargeRules: () => Promise.resolve([]),
    getTenantRetentionAddonCurrent: () => Promise.resolve(retentionStateOf({})),
    cancelTenantRetentionAddonOrder: fail(t.cancelRetentionOrder),
    listPricingPackages: () => Promise.resolve([]),
    getPointAuthorization: (tenantId) => Promise.resolve(authorizationOf({ tenantId })),
    authorizePoint: notDone,
    unauthorizePoint: notDone,
    listPointAudits: () => Promise.resolve(structuredClone(EMPTY_AUDIT_PAGE)),
    getCurrentLumoPoint: () => Promise.resolve(balanceOf({})),
    listTenantOrders: () => Promise.resolve(orderPageOf({})),
    getTenantOrderItem: fail(t.payOrder),
    createQuotaOrder: fail(t.createQuotaOrder),
    payQuotaOrder: fail(t.payQuotaOrder),
  };
}

export function createQuotaOperations(context: DataClientContext): QuotaOperations {
  return context.dataMode === 'real' ? serverQuotaOperations() : localQuotaOperations();
}
