// Registers the real-time channel and the synchronisation with the sign-in feature's hooks.
import { registerSessionHooks } from '@/auth/sessionHooks';
import { installSync, refreshAfterTenantSwitch } from '@/sync/installSync';
import { resumeRealtime, startSocketSession } from './socketSession';

export function installRealtime(): void {
  installSync();
  registerSessionHooks({
    connectRealtime: async () => {
      await startSocketSession();
    },
    resumeRealtime,
    refreshAfterTenantSwitch,
  });
}
