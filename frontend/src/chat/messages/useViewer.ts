// The signed-in user as the display model sees them, from the session, tenant and chat stores.
import { useMemo } from 'react';
import { useAuthStore } from '@/auth/authStore';
import { useTenantStore } from '@/tenant/tenantStore';
import { useRoomListStore } from '../stores/roomListStore';
import { ownIds } from '../chatScope';
import type { Viewer } from './displayModel';

export function useViewer(): Viewer {
  const context = useTenantStore((state) => state.context);
  const user = useAuthStore((state) => state.user);
  const names = useRoomListStore((state) => state.employeeNames);
  return useMemo(() => {
    const employee = context?.currentEmployee ?? context?.currentTenantInfo?.employeeInfo;
    const boss = context?.currentTenantInfo?.bossServiceNumber;
    return {
      ownIds: ownIds(),
      employeeName: employee?.name,
      userName: user?.name,
      bossOwnerId: boss?.ownerId,
      serviceNumberName: boss?.name,
      employeeNameOf: (id: string) => names[id],
    };
  }, [context, user, names]);
}
