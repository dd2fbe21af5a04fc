// Registers the real-time channel and the synchronisation with the sign-in feature's hooks.
import { registerSessionHooks } from '@/auth/sessionHooks';
import { resumeRealtime, startSocketSession } from '@/realtime/socketSession';
import { installSync, refreshAfterTenantSwitch } from './installSync';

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
