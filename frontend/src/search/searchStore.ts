// The global search store: one keyword over customers, tasks, memos, messages and files, the
// counts per kind, and the history. Searches are numbered: only the newest one writes results,
// and a reset (the panel closing) outdates every running one.
import { create } from 'zustand';
import type { ChatMessage } from '@/chat/chatTypes';
import type { TaskRecord } from '@/tasks/taskTypes';
import type { TodoRecord } from '@/todos/todoRepository';
import type { MessageSearchGroup as MessageGroup } from '@/chat/messageStore';
import type { SearchHistoryEntry } from './searchHistory';

export type SearchTab = 'all' | 'customers' | 'messages' | 'tasks' | 'todos' | 'files';
export type SearchKind = Exclude<SearchTab, 'all'>;
export const MIN_TEXT_SEARCH = 2;
export const SEARCH_FAILED = '搜尋失敗';

export interface SearchCustomer {
  id: string;
  name: string;
  alias?: string;
  avatar?: string;
  chatRoomId?: string;
}

export type SearchFile = ChatMessage & { fileName: string; roomName?: string };

export interface SearchResultItem {
  id: string;
  type: 'customer' | 'message' | 'task' | 'todo' | 'file';
  title: string;
  subtitle?: string;
  avatar?: string;
  metadata: Record<string, unknown>;
}

export interface SearchSources {
  customers(text: string): Promise<SearchCustomer[]>;
  tasks(text: string): Promise<TaskRecord[]>;
  todos(text: string): Promise<TodoRecord[]>;
  messages(text: string): Promise<MessageGroup[]>;
  files(text: string): Promise<SearchFile[]>;
}

export interface SearchHistoryPort {
  addHistory(keyword: string): Promise<unknown>;
  getHistory(limit?: number): Promise<SearchHistoryEntry[]>;
  deleteHistory(id: string): Promise<void>;
  clearHistory(): Promise<void>;
}

type Counts = Record<SearchKind, number>;

interface Raw {
  customers: SearchCustomer[];
  tasks: TaskRecord[];
  todos: TodoRecord[];
  messages: MessageGroup[];
  files: SearchFile[];
}

export interface SearchStoreState {
  query: string;
  activeTab: SearchTab;
  status: 'idle' | 'loading' | 'success' | 'error';
  errorMessage: string | null;
  counts: Counts & { all: number };
  groupCounts: Counts;
  groups: Record<SearchKind, SearchResultItem[]>;
  results: Raw;
  history: SearchHistoryEntry[];
  selectedMessageRoomId: string | null;
  setQuery(query: string): void;
  setActiveTab(tab: SearchTab): void;
  setSelectedMessageRoomId(roomId: string | null): void;
  openMessageRoom(roomId: string): void;
  search(text: string): Promise<void>;
  loadHistory(limit?: number): Promise<void>;
  recordHistory(keyword: string): Promise<void>;
  deleteHistory(id: string): Promise<void>;
  clearHistory(): Promise<void>;
  reset(): void;
}

const KINDS: readonly SearchKind[] = ['customers', 'tasks', 'todos', 'messages', 'files'];
const ZERO: Counts = { customers: 0, messages: 0, tasks: 0, todos: 0, files: 0 };
const EMPTY: Raw = { customers: [], tasks: [], todos: [], messages: [], files: [] };
const NO_GROUPS: Record<SearchKind, SearchResultItem[]> = {
  customers: [],
  messages: [],
  tasks: [],
  todos: [],
  files: [],
};

const noResults = () => ({
  results: EMPTY,
  groups: NO_GROUPS,
  counts: { ...ZERO, all: 0 },
  groupCounts: { ...ZERO },
});

const statusText = (done: boolean) => (done ? '已完成' : '進行中');

const groupOf: { [K in SearchKind]: (found: Raw[K]) => SearchResultItem[] } = {
  customers: (found) =>
    found.map((c) => ({
      id: c.id,
      type: 'customer' as const,
      title: c.alias || c.name,
      avatar: c.avatar,
      metadata: {
        chatRoomId: c.chatRoomId,
        originalName: c.alias && c.alias !== c.name ? c.name : undefined,
      },
    })),
  tasks: (found) =>
    found.map((t) => ({
      id: t.id,
      type: 'task' as const,
      title: t.taskName,
      subtitle: statusText(t.status === 'completed'),
      metadata: {
        taskRoomId: t.taskRoomId,
        status: t.status,
        dueDate: t.dueDate,
        completedAt: t.completedAt,
      },
    })),
  todos: (found) =>
    found.map((m) => ({
      id: m.id,
      type: 'todo' as const,
      title: m.content,
      subtitle: statusText(m.status === 'completed'),
      metadata: {
        todoId: m.id,
        status: m.status,
        relatedChatRoomId: m.relatedChatRoomId,
        updatedAt: m.updatedAt,
      },
    })),
  messages: (found) =>
    found.map((g) => ({
      id: g.roomId,
      type: 'message' as const,
      title: g.roomName,
      subtitle: `${g.messageCount} 则相关消息`,
      avatar: g.roomAvatar,
      metadata: { roomId: g.roomId },
    })),
  files: (found) =>
    found.map((f) => ({
      id: f.id,
      type: 'file' as const,
      title: f.fileName || '附件',
      subtitle: f.roomName,
      metadata: {
        roomId: f.roomId,
        messageId: f.id,
        sequence: f.sequence,
        fileSize: f.attachment?.fileSize,
        fileUrl: f.attachment?.fileUrl,
        mimeType: f.attachment?.mimeType,
        mediaType: f.type,
        fileType: f.attachment?.mimeType?.split('/')[1],
        createdAt: f.createdAt,
      },
    })),
};

const countOf: { [K in SearchKind]: (found: Raw[K]) => number } = {
  customers: (found) => found.length,
  tasks: (found) => found.length,
  todos: (found) => found.length,
  files: (found) => found.length,
  messages: (found) => found.reduce((n, g) => n + g.messageCount, 0),
};

export function createSearchStore(deps: {
  sources: () => SearchSources;
  history: () => SearchHistoryPort;
}) {
  let counter = 0;
  const initial = () => ({
    query: '',
    activeTab: 'all' as SearchTab,
    status: 'idle' as const,
    errorMessage: null,
    ...noResults(),
    history: [] as SearchHistoryEntry[],
    selectedMessageRoomId: null,
  });

  return create<SearchStoreState>()((set, get) => ({
    ...initial(),

    setQuery: (query) => set({ query }),
    setActiveTab: (activeTab) => set({ activeTab }),
    setSelectedMessageRoomId: (selectedMessageRoomId) => set({ selectedMessageRoomId }),
    openMessageRoom: (roomId) => set({ activeTab: 'messages', selectedMessageRoomId: roomId }),

    async search(text) {
      const ticket = (counter += 1);
      const keyword = text.trim();
      if (!keyword) {
        set({ status: 'idle', errorMessage: null, ...noResults() });
        return;
      }
      const sources = deps.sources();
      const long = [...keyword].length >= MIN_TEXT_SEARCH;
      // Each kind is shown as it arrives, so a slow kind holds back none of the others. The
      // previous keyword's results stay until this search's first kind replaces them all.
      let pending = KINDS.length;
      let first = true;
      let failed = false;
      const land = <K extends SearchKind>(kind: K, found: Raw[K]) => {
        if (ticket !== counter || failed) return;
        pending -= 1;
        const shown = first ? noResults() : get();
        first = false;
        const groupCounts = { ...shown.groupCounts, [kind]: countOf[kind](found) };
        set({
          status: pending === 0 ? 'success' : 'loading',
          results: { ...shown.results, [kind]: found },
          groups: { ...shown.groups, [kind]: groupOf[kind](found) },
          groupCounts,
          counts: { ...groupCounts, all: KINDS.reduce((n, k) => n + groupCounts[k], 0) },
        });
      };
      const read = <K extends SearchKind>(kind: K, answer: Promise<Raw[K]>) =>
        answer.then((found) => land(kind, found));
      // The reads are asked for before the loading state is shown, so that the screen's update
      // runs while the database works instead of in front of it.
      const reads = (async () =>
        Promise.all([
          read('customers', sources.customers(keyword)),
          read('tasks', sources.tasks(keyword)),
          read('todos', sources.todos(keyword)),
          read('messages', long ? sources.messages(keyword) : Promise.resolve([])),
          read('files', long ? sources.files(keyword) : Promise.resolve([])),
        ]))();
      set({ status: 'loading', errorMessage: null });
      try {
        await reads;
      } catch (error) {
        if (ticket !== counter) return;
        failed = true;
        set({
          status: 'error',
          errorMessage: error instanceof Error && error.message ? error.message : SEARCH_FAILED,
          ...noResults(),
        });
      }
    },

    async loadHistory(limit = 10) {
      set({ history: await deps.history().getHistory(limit) });
    },

    async recordHistory(keyword) {
      const text = keyword.trim();
      if (!text) return;
      await deps.history().addHistory(text);
      await get().loadHistory();
    },

    async deleteHistory(id) {
      await deps.history().deleteHistory(id);
      set({ history: get().history.filter((entry) => entry.id !== id) });
    },

    async clearHistory() {
      await deps.history().clearHistory();
      set({ history: [] });
    },

    reset() {
      counter += 1;
      set(initial());
    },
  }));
}
