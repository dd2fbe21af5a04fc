// Wires global search into the application: the `search` namespace (the history).
import { registerSearchNamespace } from './searchHistory';

let installed = false;

export function installSearch(): void {
  if (installed) return;
  installed = true;
  registerSearchNamespace();
}
