// Wires the memos into the application: the `todos` namespace, the memos route, the memo
// notices, and a fresh store when the tenant changes or the session ends.
import { lazy } from 'react';
import { viewScreens } from '@/app/routes';
import { registerSessionResetListener } from '@/auth/sessionReset';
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
  viewScreens.todos = lazy(() => import('./ui/TodosScreen'));
  onTenantScopeChange(() => useTodoStore.getState().resetForScopeChange());
  registerSessionResetListener(() => useTodoStore.getState().resetForScopeChange());
}
