// The favourite and VIP marks as the screens toggle them: whether a client is the user's
// favourite, and the toggles with their toasts. The customers view and the service room's
// profile share them.
import { useEffect, useState } from 'react';
import { useTranslation } from 'react-i18next';
import { toast } from 'sonner';
import { createLogger } from '@/lib/logger';
import { subscribeClientChanges } from '../clientChanges';
import type { CrmRepository } from '../crmNamespace';
import type { CrmClient } from '../crmTypes';

const log = createLogger('CustomerProfile');

/** A favourite belongs to one user in one service number. */
export function isMyFavorite(client: CrmClient, userId: string | null, sn: string | null): boolean {
  return client.favorites.some(
    (favorite) =>
      favorite.userId === userId && favorite.serviceNumberId === sn && favorite.status === 'Enable',
  );
}

export interface MarkScope {
  userId: string | null;
  serviceNumberId: string | null;
}

/** The toggles of a screen; a client it has not loaded cannot be toggled (failure toast). */
export function useMarkToggles(crm: CrmRepository) {
  const { t } = useTranslation('crm');

  const toggleFavorite = async (client: CrmClient | null, scope: MarkScope) => {
    const wasFavorite = client ? isMyFavorite(client, scope.userId, scope.serviceNumberId) : false;
    try {
      if (!client) throw new Error('not loaded');
      if (wasFavorite) {
        const favoriteId = client.favorites.find((f) => f.userId === scope.userId)?.favoriteId;
        await crm.removeFavoriteClient(client.id, { favoriteId, roomId: client.chatRoomId });
        toast.success(t('feedback.favoriteRemoved'));
      } else {
        await crm.addFavoriteClient(client.id);
        toast.success(t('feedback.favoriteAdded'));
      }
    } catch (error) {
      log.warn('favourite toggle failed', error);
      toast.error(
        wasFavorite ? t('feedback.favoriteRemoveFailed') : t('feedback.favoriteAddFailed'),
      );
    }
  };

  const toggleVip = async (client: CrmClient | null) => {
    const wasVip = client?.isVIP === true;
    try {
      if (!client) throw new Error('not loaded');
      if (wasVip) {
        await crm.unbindVipClient(client.id);
        toast.success(t('feedback.vipUnmarked'));
      } else {
        await crm.bindVipClient(client.id);
        toast.success(t('feedback.vipMarked'));
      }
    } catch (error) {
      log.warn('VIP toggle failed', error);
      toast.error(wasVip ? t('feedback.vipUnmarkFailed') : t('feedback.vipMarkFailed'));
    }
  };

  return { toggleFavorite, toggleVip };
}

export interface ProfileClient extends MarkScope {
  client: CrmClient | null;
  favorite: boolean;
}

/** One customer's client record in the current service number, read again on every change. */
export function useProfileClient(crm: CrmRepository, customerId: string): ProfileClient {
  const [state, setState] = useState<ProfileClient>({
    client: null,
    favorite: false,
    userId: null,
    serviceNumberId: null,
  });
  useEffect(() => {
    let live = true;
    const load = async () => {
      const [client, userId, serviceNumberId] = await Promise.all([
        crm.getClientById(customerId),
        crm.getCurrentUserId(),
        crm.getServiceNumberId(),
      ]);
      if (!live) return;
      const favorite = client ? isMyFavorite(client, userId, serviceNumberId) : false;
      setState({ client, favorite, userId, serviceNumberId });
    };
    const reload = () =>
      void load().catch((error: unknown) => log.warn('client read failed', error));
    reload();
    const stop = subscribeClientChanges(reload);
    return () => {
      live = false;
      stop();
    };
  }, [crm, customerId]);
  return state;
}
