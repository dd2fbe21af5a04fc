// The memo reads of the server client.
import { callOperation } from '@/api/operationCall';
import { operationCatalogue } from '@/graphql/catalogue';

export interface ServerTodo {
  id?: string | null;
  title?: string | null;
  content?: string | null;
  remindTime?: number | null;
  roomId?: string | null;
  status?: string | null;
  createTime?: number | null;
  updateTime?: number | null;
  completeTime?: number | null;
  deleteTime?: number | null;
  accountId?: string | null;
  tenantId?: string | null;
}

export interface TodoPage {
  items?: ServerTodo[] | null;
  count?: number | null;
  refreshTime?: number | null;
  hasNextPage?: boolean | null;
}

export const TODO_LIST_FAILED = '取得備忘錄列表失敗';
export const TODO_READ_FAILED = '取得備忘錄失敗';

export function getTodoList(request: { pageSize: number; refreshTime: number }): Promise<TodoPage> {
  return callOperation<TodoPage>(
    operationCatalogue.memos.listTodos,
    { request },
    { fallbackText: TODO_LIST_FAILED },
  );
}

export function getTodo(id: string): Promise<ServerTodo> {
  return callOperation<ServerTodo>(
    operationCatalogue.memos.getTodo,
    { id },
    { fallbackText: TODO_READ_FAILED },
  );
}
