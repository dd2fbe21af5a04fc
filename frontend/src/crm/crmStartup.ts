// Wires the customer directory into the application: the `crm` namespace, the customers view,
// the favourite and VIP notices and the reset at every session change.
import { lazyScreen, viewScreens } from '@/app/routes';
import { registerSessionResetListener } from '@/auth/sessionReset';
import { registerCrmNamespace } from './crmNamespace';
import { installCustomerPushes } from './customerPushes';
import { resetCrmScopeCache } from './crmScope';
import { resetCustomerViewCache } from './ui/customerViewCache';

let installed = false;

export function installCrm(): void {
  if (installed) return;
  installed = true;
  registerCrmNamespace();
  installCustomerPushes();
  viewScreens.customers = lazyScreen(() =>
    import('./ui/CustomersScreen').then((module) => ({ default: module.CustomersScreen })),
  );
  registerSessionResetListener(() => {
    resetCrmScopeCache();
    resetCustomerViewCache();
  });
}

export function resetCrmInstallForTests(): void {
  installed = false;
}
