// Wires the customer directory into the application: the `crm` namespace, the customers view,
// the favourite and VIP notices and the reset at every session change.
import { ALL_ENDS, registerSessionPart } from '@/session/accountSession';
import { registerViewScreen } from '@/host/screens';
import { lazyScreen } from '@/ui/lazyScreen';
import { registerCrmNamespace } from './crmNamespace';
import { installCustomerPushes } from './customerPushes';
import { resetCrmScopeCache } from './crmScope';
import { resetCustomerViewCache } from './ui/customerViewCache';

let installed = false;
let dropPart: (() => void) | null = null;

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
  dropPart = registerSessionPart({
    name: 'customer caches',
    ends: ALL_ENDS,
    drop: () => {
      resetCrmScopeCache();
      resetCustomerViewCache();
    },
  });
}

export function resetCrmInstallForTests(): void {
  installed = false;
  dropPart?.();
  dropPart = null;
}
