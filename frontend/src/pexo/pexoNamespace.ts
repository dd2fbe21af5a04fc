// The `pexo` namespace of the data client: the current tenant's mini-app list.
import { registerDataClientNamespace, type DataClientContext } from '@/api/dataClient';
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';
import { createLogger } from '@/lib/logger';
import { pexoItemsFromServer, type PexoItem } from './pexoItem';

const log = createLogger('[PEXO]');

export const PEXO_LIST_FAILED = '載入 PEXO 失敗';

export interface PexoRepository {
  listRuntimeItems(): Promise<PexoItem[]>;
}

export function createPexoRepository(context: DataClientContext): PexoRepository {
  return {
    async listRuntimeItems() {
      if (context.dataMode !== 'real') return [];
      try {
        const data = await callOperation<unknown[]>(
          operationCatalogue.miniApps.pexoListOne,
          { supportDevice: 'Desktop' },
          { fallbackText: PEXO_LIST_FAILED },
        );
        const items = pexoItemsFromServer(data);
        log.info('PexoListOne response', {
          success: true,
          sourceCount: Array.isArray(data) ? data.length : 0,
          keptCount: items.length,
          kept: items.map((item) => `${item.id}:${item.displayType ?? ''}`),
        });
        return items;
      } catch (error) {
        log.error('PexoListOne error', error);
        throw error;
      }
    },
  };
}

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    pexo: PexoRepository;
  }
}

export function registerPexoNamespace(): void {
  registerDataClientNamespace('pexo', createPexoRepository);
}
