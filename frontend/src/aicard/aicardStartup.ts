// Wires business cards into the application: the `aicard` namespace, and the composer's card
// source reading through it.
import { dataClient, registerDataClientNamespace } from '@/api/dataClient';
import { registerBusinessCardSource } from '@/chat/composer/businessCard';
import { createAicardRepository, type AicardRepository } from './aicardRepository';

export const aicardApi = (): AicardRepository => dataClient.aicard;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    aicard: AicardRepository;
  }
}

/** Registers the namespace and the composer's source; a second call registers them again. */
export function installAicard(): void {
  registerDataClientNamespace('aicard', createAicardRepository);
  registerBusinessCardSource({
    enabled: () => aicardApi().isFeatureEnabled(),
    cardsOf: (ownerId) => aicardApi().listCards({ accountId: ownerId, ownerAccountId: ownerId }),
    shareLinkOf: (card) => aicardApi().getShareLink(card.id),
    flexDataOf: (card) => aicardApi().getFlex(card.id),
  });
}
