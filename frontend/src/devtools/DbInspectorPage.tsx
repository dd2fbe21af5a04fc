// The developer panel of the local database: the tables with their row counts, a table's columns
// and rows page by page, and an SQL console.
import { useCallback, useEffect, useState, type KeyboardEvent } from 'react';
import { useTranslation } from 'react-i18next';
import { appEnvironment } from '@/api/environment';
import type { DbRow } from '@/db/dbTypes';
import { errorMessage } from '@/shell';
import {
  DEFAULT_PAGE_SIZE,
  INITIAL_SQL,
  cellText,
  checkedTableName,
  filterTables,
  listTables,
  runConsoleSql,
  tableColumns,
  tablePage,
  type ConsoleResult,
  type TableColumn,
  type TablePage,
  type TableSummary,
} from './dbInspectorQueries';

const PAGE_SIZES = [20, 50, 100];

function RowGrid({ rows, label }: { rows: readonly DbRow[]; label: string }) {
  const columns = [...new Set(rows.flatMap((row) => Object.keys(row)))];
  return (
    <div className="overflow-auto rounded border border-slate-200">
      <table aria-label={label} className="min-w-full text-xs">
        <thead className="bg-slate-50">
          <tr>
            {columns.map((column) => (
              <th key={column} className="px-2 py-1 text-left font-medium">
                {column}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {rows.map((row, index) => (
            <tr key={index} className="border-t border-slate-100">
              {columns.map((column) => (
                <td key={column} className="whitespace-nowrap px-2 py-1 font-mono">
                  {cellText(row[column])}
                </td>
              ))}
            </tr>
          ))}
        </tbody>
      </table>
    </div>
  );
}

function TableView({ name }: { name: string }) {
  const { t } = useTranslation('devtools');
  const [columns, setColumns] = useState<TableColumn[]>([]);
  const [page, setPage] = useState(1);
  const [pageSize, setPageSize] = useState(DEFAULT_PAGE_SIZE);
  const [data, setData] = useState<TablePage | null>(null);
  const [error, setError] = useState<string | null>(null);

  useEffect(() => {
    setPage(1);
  }, [name, pageSize]);

  useEffect(() => {
    let current = true;
    setError(null);
    Promise.all([tableColumns(name), tablePage(name, page, pageSize)]).then(
      ([nextColumns, nextPage]) => {
        if (!current) return;
        setColumns(nextColumns);
        setData(nextPage);
      },
      (failure: unknown) => {
        if (!current) return;
        setColumns([]);
        setData(null);
        setError(errorMessage(failure));
      },
    );
    return () => {
      current = false;
    };
  }, [name, page, pageSize]);

  if (error)
    return (
      <p role="alert" className="text-sm text-red-600">
        {error}
      </p>
    );
  return (
    <section aria-label={t('dbInspector.tableView', { name })} className="space-y-3">
      <h2 className="font-semibold">{name}</h2>
      <table aria-label={t('dbInspector.columns')} className="text-xs">
        <thead>
          <tr>
            {['index', 'field', 'type', 'notNull', 'default', 'primaryKey'].map((key) => (
              <th key={key} className="px-2 text-left">
                {t(`dbInspector.column.${key}`)}
              </th>
            ))}
          </tr>
        </thead>
        <tbody>
          {columns.map((column) => (
            <tr key={column.field}>
              <td className="px-2">{column.index}</td>
              <td className="px-2 font-mono">{column.field}</td>
              <td className="px-2">{column.type}</td>
              <td className="px-2">{column.notNull ? '✓' : ''}</td>
              <td className="px-2">{cellText(column.defaultValue)}</td>
              <td className="px-2">{column.primaryKey ? '✓' : ''}</td>
            </tr>
          ))}
        </tbody>
      </table>
      {data && (
        <>
          <div className="flex items-center gap-2 text-xs">
            <button type="button" disabled={page <= 1} onClick={() => setPage(page - 1)}>
              {t('dbInspector.previousPage')}
            </button>
            <span>
              {t('dbInspector.pageStatus', { page, pageCount: data.pageCount, total: data.total })}
            </span>
            <button
              type="button"
              disabled={page >= data.pageCount}
              onClick={() => setPage(page + 1)}
            >
              {t('dbInspector.nextPage')}
            </button>
            <label className="ml-4">
              {t('dbInspector.pageSize')}{' '}
              <select
                value={pageSize}
                onChange={(event) => setPageSize(Number(event.target.value))}
              >
                {PAGE_SIZES.map((size) => (
                  <option key={size} value={size}>
                    {size}
                  </option>
                ))}
              </select>
            </label>
          </div>
          <RowGrid rows={data.rows} label={t('dbInspector.preview')} />
        </>
      )}
    </section>
  );
}

function SqlConsole({ onRan }: { onRan: () => void }) {
  const { t } = useTranslation('devtools');
  const [text, setText] = useState(INITIAL_SQL);
  const [result, setResult] = useState<ConsoleResult | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [raw, setRaw] = useState(false);

  const run = useCallback(async () => {
    setError(null);
    try {
      setResult(await runConsoleSql(text));
      onRan();
    } catch (failure) {
      setResult(null);
      setError(errorMessage(failure));
    }
  }, [text, onRan]);

  const onKeyDown = (event: KeyboardEvent<HTMLTextAreaElement>) => {
    if (event.key === 'Enter' && (event.ctrlKey || event.metaKey)) {
      event.preventDefault();
      void run();
    }
  };

  return (
    <section aria-label={t('dbInspector.console')} className="space-y-2">
      <textarea
        aria-label={t('dbInspector.sqlInput')}
        className="h-24 w-full rounded border border-slate-300 p-2 font-mono text-xs"
        value={text}
        onChange={(event) => setText(event.target.value)}
        onKeyDown={onKeyDown}
      />
      <div className="flex items-center gap-3 text-xs">
        <button
          type="button"
          className="rounded bg-slate-800 px-3 py-1 text-white"
          onClick={() => void run()}
        >
          {t('dbInspector.run')}
        </button>
        <label>
          <input type="checkbox" checked={raw} onChange={(event) => setRaw(event.target.checked)} />{' '}
          {t('dbInspector.rawJson')}
        </label>
        {result && (
          <span role="status">
            {t('dbInspector.resultSummary', { count: result.rows.length, ms: result.elapsedMs })}
          </span>
        )}
      </div>
      {error && (
        <p role="alert" className="text-sm text-red-600">
          {error}
        </p>
      )}
      {result &&
        (raw ? (
          <pre className="overflow-auto rounded bg-slate-50 p-2 text-xs">
            {JSON.stringify(result.rows, null, 2)}
          </pre>
        ) : (
          <RowGrid rows={result.rows} label={t('dbInspector.result')} />
        ))}
    </section>
  );
}

export function DbInspectorPage() {
  const { t } = useTranslation('devtools');
  const [tables, setTables] = useState<TableSummary[]>([]);
  const [search, setSearch] = useState('');
  const [selected, setSelected] = useState<string | null>(null);
  const [nameInput, setNameInput] = useState('');
  const [error, setError] = useState<string | null>(null);

  const reload = useCallback(() => {
    listTables().then(setTables, (failure: unknown) => setError(errorMessage(failure)));
  }, []);
  useEffect(reload, [reload]);

  const open = (name: string) => {
    try {
      setSelected(checkedTableName(name));
      setError(null);
    } catch (failure) {
      setSelected(null);
      setError(errorMessage(failure));
    }
  };

  return (
    <div className="flex h-full flex-col gap-4 overflow-auto p-4">
      <header className="flex items-center gap-3">
        <span className="rounded bg-emerald-100 px-2 py-0.5 text-xs font-semibold text-emerald-800">
          {t('dbInspector.badge')}
        </span>
        <span className="text-sm text-slate-600">
          {appEnvironment.dataMode === 'sqlite'
            ? t('dbInspector.sqliteMode')
            : t('dbInspector.otherMode')}
        </span>
      </header>
      <div className="flex min-h-0 gap-4">
        <aside className="w-64 shrink-0 space-y-2">
          <input
            aria-label={t('dbInspector.search')}
            placeholder={t('dbInspector.search')}
            className="w-full rounded border border-slate-300 px-2 py-1 text-sm"
            value={search}
            onChange={(event) => setSearch(event.target.value)}
          />
          <ul aria-label={t('dbInspector.tables')} className="space-y-0.5 text-sm">
            {filterTables(tables, search).map((table) => (
              <li key={table.name}>
                <button
                  type="button"
                  className={`flex w-full justify-between rounded px-2 py-0.5 text-left ${selected === table.name ? 'bg-slate-200' : ''}`}
                  onClick={() => open(table.name)}
                >
                  <span className="font-mono">{table.name}</span>
                  <span className="text-slate-500">{table.count}</span>
                </button>
              </li>
            ))}
          </ul>
          <form
            className="flex gap-1"
            onSubmit={(event) => {
              event.preventDefault();
              open(nameInput.trim());
            }}
          >
            <input
              aria-label={t('dbInspector.tableName')}
              placeholder={t('dbInspector.tableName')}
              className="min-w-0 flex-1 rounded border border-slate-300 px-2 py-1 text-sm"
              value={nameInput}
              onChange={(event) => setNameInput(event.target.value)}
            />
            <button type="submit" className="rounded border px-2 text-sm">
              {t('dbInspector.openTable')}
            </button>
          </form>
        </aside>
        <main className="min-w-0 flex-1 space-y-4">
          {error && (
            <p role="alert" className="text-sm text-red-600">
              {error}
            </p>
          )}
          {selected && <TableView name={selected} />}
          <SqlConsole onRan={reload} />
        </main>
      </div>
    </div>
  );
}

export default DbInspectorPage;
