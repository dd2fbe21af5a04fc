// Wires the tasks into the application: the `tasks` namespace, the tasks route, and a fresh
// store when the tenant changes or the session ends.
import { installMessageEntries } from './messageEntries';
import { lazy } from 'react';
import { registerSessionResetListener } from '@/auth/sessionReset';
import { registerViewScreen } from '@/host/screens';
import { useTenantStore } from '@/tenant/tenantStore';
import { registerTaskNamespace } from './taskNamespace';
import { useTaskStore } from './taskStore';

let installed = false;

/** Calls `reset` whenever the current tenant changes. */
export function onTenantScopeChange(reset: () => void): () => void {
  let tenant = useTenantStore.getState().context?.currentTenantId ?? null;
  return useTenantStore.subscribe((state) => {
    const next = state.context?.currentTenantId ?? null;
    if (next === tenant) return;
    tenant = next;
    reset();
  });
}

export function installTasks(): void {
  if (installed) return;
  installed = true;
  registerTaskNamespace();
  installMessageEntries();
  registerViewScreen(
    'tasks',
    lazy(() => import('./ui/TasksScreen')),
  );
  onTenantScopeChange(() => useTaskStore.getState().resetForScopeChange());
  registerSessionResetListener(() => useTaskStore.getState().resetForScopeChange());
}
