// Wires the customer directory into the application: the `crm` namespace, the customers view,
// the favourite and VIP notices and the reset at every session change.
import { registerSessionResetListener } from '@/auth/sessionReset';
import { registerViewScreen } from '@/host/screens';
import { lazyScreen } from '@/ui/lazyScreen';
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
  registerViewScreen(
    'customers',
    lazyScreen(() =>
      import('./ui/CustomersScreen').then((module) => ({ default: module.CustomersScreen })),
    ),
  );
  registerSessionResetListener(() => {
    resetCrmScopeCache();
    resetCustomerViewCache();
  });
}

export function resetCrmInstallForTests(): void {
  installed = false;
}
