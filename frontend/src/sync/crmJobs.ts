// The incremental customer synchronisation of the start-up. This build has the favourites stream.
import { useAuthStore } from '@/auth/authStore';
import { listFavorites } from '@/crm/favoriteServer';
import { getDbClient } from '@/db/dbLayer';
import { notifyClientChanges } from '@/crm/clientChanges';
import { tenantSessionActions } from '@/realtime/tenantSessionActions';
import { runFavoriteStream, type FavoriteScope } from './favoriteStream';

function favoriteScope(): FavoriteScope | null {
  const state = useAuthStore.getState();
  const tenantId = state.tenantContext?.currentTenantId ?? '';
  const serviceNumberId = tenantSessionActions.bossServiceNumber().id ?? '';
  const userId = state.authContext?.account.id ?? state.user?.id ?? '';
  return tenantId && serviceNumberId && userId ? { tenantId, serviceNumberId, userId } : null;
}

export async function syncCrmData(options: { forceResync?: boolean } = {}): Promise<void> {
  const scope = favoriteScope();
  if (!scope) return;
  await runFavoriteStream(await getDbClient(), scope, {
    fetchPage: listFavorites,
    forceResync: options.forceResync,
    onWritten: notifyClientChanges,
  });
}
