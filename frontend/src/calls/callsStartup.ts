// Wires calls into the application: the `call` namespace of the data facade, and the active
// call's room for the service flow.
import { linkServiceCalls } from './serviceCallLink';
import { registerCallNamespace } from './service/callNamespace';

let installed = false;

export function installCalls(): void {
  if (installed) return;
  installed = true;
  registerCallNamespace();
  linkServiceCalls();
}

export function resetCallsInstallForTests(): void {
  installed = false;
}
