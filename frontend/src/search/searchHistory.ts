// The search history facade (`search` namespace of the data client): one entry per keyword, the
// newest first.
import { registerDataClientNamespace } from '@/api/dataClient';
import { getDbClient } from '@/db/dbLayer';
import type { DbClient } from '@/db/dbTypes';
import { readNumber, readText } from '@/db/rowReaders';

export interface SearchHistoryEntry {
  id: string;
  keyword: string;
  timestamp: number;
}

export function historyId(now: number, random: () => number = Math.random): string {
  const tail = Array.from({ length: 6 }, () => Math.floor(random() * 36).toString(36)).join('');
  return `search-${now}-${tail}`;
}

export class SearchHistory {
  constructor(
    private readonly db: () => Promise<DbClient>,
    private readonly now: () => number = Date.now,
  ) {}

  async addHistory(keyword: string): Promise<SearchHistoryEntry> {
    const db = await this.db();
    const timestamp = this.now();
    const entry = { id: historyId(timestamp), keyword, timestamp };
    await db.executeBatch([
      { sql: 'DELETE FROM search_history WHERE keyword = ?', params: [keyword] },
      {
        sql: 'INSERT INTO search_history (id, keyword, timestamp) VALUES (?, ?, ?)',
        params: [entry.id, keyword, timestamp],
      },
    ]);
    return entry;
  }

  async getHistory(limit = 10): Promise<SearchHistoryEntry[]> {
    const db = await this.db();
    const rows = await db.query(
      'SELECT id, keyword, timestamp FROM search_history ORDER BY timestamp DESC LIMIT ?',
      [limit],
    );
    return rows.map((row) => ({
      id: readText(row.id) ?? '',
      keyword: readText(row.keyword) ?? '',
      timestamp: readNumber(row.timestamp) ?? 0,
    }));
  }

  async deleteHistory(id: string): Promise<void> {
    await (await this.db()).execute('DELETE FROM search_history WHERE id = ?', [id]);
  }

  async clearHistory(): Promise<void> {
    await (await this.db()).execute('DELETE FROM search_history');
  }
}

let shared: SearchHistory | null = null;

declare module '@/api/dataClient' {
  interface DataClientNamespaces {
    search: SearchHistory;
  }
}
export function searchHistory(): SearchHistory {
  shared ??= new SearchHistory(() => getDbClient());
  return shared;
}

export function registerSearchNamespace(): void {
  registerDataClientNamespace('search', () => searchHistory());
}
