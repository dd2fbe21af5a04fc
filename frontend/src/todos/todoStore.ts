// The memo store: the memos of the account in the current tenant, loaded once unless forced.
// The facade is reached by name, so an action it lacks fails with its own text.
import { create } from 'zustand';
import {
  TodoReopenRefused,
  type CreateTodoInput,
  type TodoPatch,
  type TodoRecord,
} from './todoRepository';
import { todoRepository } from './todoNamespace';

export const TODO_LOAD_FAILED = '載入備忘失敗';

export interface TodoStoreState {
  todos: TodoRecord[];
  status: 'idle' | 'loading' | 'success' | 'error';
  errorMessage: string | null;
  loadTodos(options?: { force?: boolean }): Promise<void>;
  createTodo(input: CreateTodoInput): Promise<TodoRecord>;
  updateTodo(id: string, patch: TodoPatch): Promise<TodoRecord>;
  deleteTodo(id: string): Promise<void>;
  toggleStatus(id: string, fallback?: TodoRecord): Promise<TodoRecord>;
  resetForScopeChange(): void;
}

type Action = 'listTodos' | 'createTodo' | 'updateTodo' | 'deleteTodo' | 'completeTodo';

const messageOf = (error: unknown) =>
  error instanceof Error && error.message ? error.message : TODO_LOAD_FAILED;

export function createTodoStore(facade: () => unknown) {
  let generation = 0;
  const call = <T>(action: Action, ...args: unknown[]): Promise<T> => {
    const target = facade() as Record<string, unknown> | null;
    const method = target?.[action];
    if (typeof method !== 'function') {
      return Promise.reject(new Error(`TodoRepository.${action} 未實作`));
    }
    return (method as (...a: unknown[]) => Promise<T>).apply(target, args);
  };

  return create<TodoStoreState>()((set, get) => {
    const put = (todo: TodoRecord) =>
      set({ todos: get().todos.map((t) => (t.id === todo.id ? todo : t)) });
    const failing = async <T>(run: () => Promise<T>): Promise<T> => {
      try {
        return await run();
      } catch (error) {
        // a reopen the server refused leaves the memo completed, as it is stored
        if (error instanceof TodoReopenRefused) put(error.todo);
        else set({ status: 'error', errorMessage: messageOf(error) });
        throw error;
      }
    };

    return {
      todos: [],
      status: 'idle',
      errorMessage: null,

      async loadTodos(options = {}) {
        const { status } = get();
        if (status === 'loading' || (status === 'success' && !options.force)) return;
        const started = generation;
        set({ status: 'loading', errorMessage: null });
        try {
          const todos = await call<TodoRecord[]>('listTodos');
          if (started === generation) set({ todos, status: 'success' });
        } catch (error) {
          if (started === generation) set({ status: 'error', errorMessage: messageOf(error) });
        }
      },

      createTodo: (input) =>
        failing(async () => {
          const todo = await call<TodoRecord>('createTodo', input);
          set({ todos: [todo, ...get().todos.filter((t) => t.id !== todo.id)] });
          return todo;
        }),

      updateTodo: (id, patch) =>
        failing(async () => {
          const old = get().todos.find((t) => t.id === id);
          const answer = await call<TodoRecord>('updateTodo', id, patch);
          const todo = { ...old, ...patch, ...answer } as TodoRecord;
          put(todo);
          return todo;
        }),

      deleteTodo: (id) =>
        failing(async () => {
          await call<void>('deleteTodo', id);
          set({ todos: get().todos.filter((t) => t.id !== id) });
        }),

      async toggleStatus(id, fallback) {
        const todo = get().todos.find((t) => t.id === id) ?? fallback;
        if (todo && !get().todos.some((t) => t.id === id)) set({ todos: [todo, ...get().todos] });
        if (todo?.status === 'completed') return get().updateTodo(id, { status: 'pending' });
        return failing(async () => {
          const done = await call<TodoRecord>('completeTodo', id);
          put(done);
          return done;
        });
      },

      resetForScopeChange() {
        generation += 1;
        set({ todos: [], status: 'idle', errorMessage: null });
      },
    };
  });
}

export const useTodoStore = createTodoStore(todoRepository);
