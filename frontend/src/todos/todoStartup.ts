// Wires the memos into the application: the `todos` namespace, the memos route, the memo
// notices, and a fresh store with every session (sign-in, tenant switch, sign-out).
import { lazy } from 'react';
import { registerViewScreen } from '@/host/screens';
import { ALL_ENDS, registerSessionPart } from '@/session/accountSession';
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
  registerSessionPart({
    name: 'memos',
    ends: ALL_ENDS,
    drop: () => useTodoStore.getState().resetForScopeChange(),
  });
}
