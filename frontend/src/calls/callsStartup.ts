// Wires calls into the application: the `call` namespace of the data facade.
import { registerCallNamespace } from './service/callNamespace';

let installed = false;

export function installCalls(): void {
  if (installed) return;
  installed = true;
  registerCallNamespace();
}

export function resetCallsInstallForTests(): void {
  installed = false;
}
