// The facades global search reads: tasks, memos, and the chat facade's messages and files here;
// customers through the client search the start-up registers.
import { chatRepository } from '@/chat/chatRepository';
import { taskRepository } from '@/tasks/taskNamespace';
import { todoRepository } from '@/todos/todoNamespace';
import { searchHistory } from './searchHistory';
import { createSearchStore, type SearchCustomer, type SearchSources } from './searchStore';

let customerSearch: ((text: string) => Promise<SearchCustomer[]>) | null = null;

/** The customer feature's `searchClients`, as search results. */
export function registerCustomerSearch(search: (text: string) => Promise<SearchCustomer[]>): void {
  customerSearch = search;
}

export const sessionSearchSources: SearchSources = {
  customers: (text) => (customerSearch ? customerSearch(text) : Promise.resolve([])),
  tasks: (text) => taskRepository().searchTasks(text),
  todos: (text) => todoRepository().searchTodos(text),
  messages: (text) => chatRepository().searchMessages(text),
  async files(text) {
    const found = await chatRepository().searchAttachments(text);
    return found.map((file) => ({ ...file, roomName: file.roomName }));
  },
};

export const useSearchStore = createSearchStore({
  sources: () => sessionSearchSources,
  history: searchHistory,
});
