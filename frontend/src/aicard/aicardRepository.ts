// The `aicard` namespace of the data client: the server's business cards when the data mode is
// "real", an inert repository otherwise. Every refusal fails with the answer's msg, else the
// operation's name followed by " 失敗".
import { callOperationEnvelope } from '@/api/operationCall';
import type { DataClientContext } from '@/api/dataClient';
import { runtimeConfigLoader } from '@/api/runtimeConfig';
import type { OperationCatalogueEntry } from '@/graphql/catalogueEntry';
import { operationCatalogue } from '@/graphql/catalogue';
import {
  cardOf,
  cardsOf,
  profileOf,
  UNRESOLVED_PROFILE,
  type Aicard,
  type CustomerCardProfile,
} from './aicardTypes';

const ops = operationCatalogue.businessCards;

export interface CollectResult {
  success: boolean;
  data?: { result?: unknown; name?: unknown; noticeId?: unknown };
  message?: string;
}

export class AicardError extends Error {
  constructor(
    message: string,
    readonly code?: string,
  ) {
    super(message);
    this.name = 'AicardError';
  }
}

/** The envelope's data, which may be absent; a refusal raises its msg or "<op> 失敗". */
async function dataOf(
  entry: OperationCatalogueEntry,
  request: Record<string, unknown>,
  files?: Blob[],
): Promise<unknown> {
  const fallbackText = `${entry.operationName} 失敗`;
  const envelope = await callOperationEnvelope<unknown>(
    entry,
    { request },
    { fallbackText, files },
  );
  if (envelope.success !== true) {
    const msg = typeof envelope.msg === 'string' ? envelope.msg.trim() : '';
    throw new AicardError(
      msg || fallbackText,
      typeof envelope.code === 'string' ? envelope.code : undefined,
    );
  }
  return envelope.data ?? null;
}

const trimmedText = (value: unknown): string | null =>
  typeof value === 'string' && value.trim() ? value.trim() : null;

function serverAicardRepository() {
  return {
    async isFeatureEnabled(): Promise<boolean> {
      return (await runtimeConfigLoader.load())?.aicardEnabled === true;
    },
    async listCards(request: { accountId: string; ownerAccountId: string }): Promise<Aicard[]> {
      const data = (await dataOf(ops.accountAicards, request)) as { items?: unknown } | null;
      return cardsOf(data?.items);
    },
    async getCustomerProfile(request: {
      accountId: string;
      tenantId?: string;
    }): Promise<CustomerCardProfile> {
      const data = await dataOf(ops.customerAicardProfile, {
        accountId: request.accountId,
        tenantId: request.tenantId ?? '',
      });
      return data ? profileOf(data) : UNRESOLVED_PROFILE;
    },
    async getShareLink(cardId: string): Promise<string | null> {
      return trimmedText(await dataOf(ops.aicardShareLink, { cardId }));
    },
    async getFlex(cardId: string): Promise<unknown> {
      return (await dataOf(ops.aicardFlex, { id: cardId })) ?? null;
    },
    async createCard(request: Record<string, unknown>): Promise<Aicard | null> {
      return cardOf(await dataOf(ops.createAicard, request));
    },
    async updateCard(request: Record<string, unknown>): Promise<boolean> {
      return (await dataOf(ops.updateAicard, request)) === true;
    },
    async uploadAvatar(file: Blob): Promise<string | null> {
      return trimmedText(await dataOf(ops.uploadAicardAvatar, { file: null }, [file]));
    },
    async collectForOwner(cardId: string, ownerId: string): Promise<CollectResult> {
      const fallbackText = 'CollectAicardForOwner 失敗';
      const envelope = await callOperationEnvelope<CollectResult['data']>(
        ops.collectAicardForOwner,
        { request: { cardId, ownerId } },
        { fallbackText },
      );
      return {
        success: envelope.success === true,
        data: envelope.data ?? undefined,
        message: typeof envelope.msg === 'string' ? envelope.msg : undefined,
      };
    },
  };
}

export type AicardRepository = ReturnType<typeof serverAicardRepository>;

const inertAicardRepository = (): AicardRepository => ({
  isFeatureEnabled: () => Promise.resolve(false),
  listCards: () => Promise.resolve([]),
  getCustomerProfile: () => Promise.resolve(UNRESOLVED_PROFILE),
  getShareLink: () => Promise.resolve(null),
  getFlex: () => Promise.resolve(null),
  createCard: () => Promise.resolve(null),
  updateCard: () => Promise.resolve(false),
  uploadAvatar: () => Promise.resolve(null),
  collectForOwner: () => Promise.resolve({ success: false, message: 'Aicard unavailable' }),
});

export function createAicardRepository(context: DataClientContext): AicardRepository {
  return context.dataMode === 'real' ? serverAicardRepository() : inertAicardRepository();
}
