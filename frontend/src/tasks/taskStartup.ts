// Wires the tasks into the application: the `tasks` namespace, the tasks route, and a fresh
// store with every session (sign-in, tenant switch, sign-out).
import { installMessageEntries } from './messageEntries';
import { lazy } from 'react';
import { registerViewScreen } from '@/host/screens';
import { ALL_ENDS, registerSessionPart } from '@/session/accountSession';
import { registerTaskNamespace } from './taskNamespace';
import { useTaskStore } from './taskStore';

let installed = false;

export function installTasks(): void {
  if (installed) return;
  installed = true;
  registerTaskNamespace();
  installMessageEntries();
  registerViewScreen(
    'tasks',
    lazy(() => import('./ui/TasksScreen')),
  );
  registerSessionPart({
    name: 'tasks',
    ends: ALL_ENDS,
    drop: () => useTaskStore.getState().resetForScopeChange(),
  });
}
