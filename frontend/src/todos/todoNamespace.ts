// Builds the memo facade over the session's database and registers it as the `todos` namespace.
import { registerDataClientNamespace } from '@/api/dataClient';
import { getDbClient } from '@/db/dbLayer';
import { sessionTaskScope } from '@/tasks/taskScope';
import { currentTodoScope, TodoRepository, todoServerWrites } from './todoRepository';

let shared: TodoRepository | null = null;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    todos: TodoRepository;
  }
}

export function todoRepository(): TodoRepository {
  shared ??= new TodoRepository({
    db: () => getDbClient(),
    scope: currentTodoScope,
    real: sessionTaskScope.real,
    server: todoServerWrites,
  });
  return shared;
}

export function resetTodoRepositoryForTests(): void {
  shared = null;
}

export function registerTodoNamespace(): void {
  registerDataClientNamespace('todos', () => todoRepository());
}
