// Wires the memos into the application: the `todos` namespace, the memos route, the memo
// notices, and a fresh store when the tenant changes or the session ends.
import { lazy } from 'react';
import { registerSessionResetListener } from '@/auth/sessionReset';
import { registerViewScreen } from '@/host/screens';
import { onTenantScopeChange } from '@/tasks/taskStartup';
import { installMemoPushes } from './memoPushes';
import { registerTodoNamespace } from './todoNamespace';
import { useTodoStore } from './todoStore';

let installed = false;

export function installTodos(): void {
  if (installed) return;
  installed = true;
  registerTodoNamespace();
  installMemoPushes();
  registerViewScreen(
    'todos',
    lazy(() => import('./ui/TodosScreen')),
  );
  onTenantScopeChange(() => useTodoStore.getState().resetForScopeChange());
  registerSessionResetListener(() => useTodoStore.getState().resetForScopeChange());
}
