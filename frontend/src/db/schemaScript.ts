// The schema script of the local database (src/db/schema.sql, shared with the shell) read as
// text: its table statements, columns and index statements. The script's layout makes this a
// text scan: each table is one statement whose first line is "CREATE TABLE IF NOT EXISTS <name> (",
// every column definition and table constraint stands on a line of its own, and the statement
// ends with a line beginning ");". Index statements begin "CREATE INDEX" and end with ";".
import schemaText from '@lumo/db-schema/schema.sql?raw';

export const SCHEMA_SQL: string = schemaText;

export interface SchemaColumn {
  name: string;
  /** What follows the name, e.g. "INTEGER NOT NULL DEFAULT 0". */
  definition: string;
}

export interface SchemaTable {
  name: string;
  /** In script order; table constraints are left out. */
  columns: SchemaColumn[];
  /** The whole CREATE TABLE IF NOT EXISTS statement. */
  statement: string;
}

const CREATE_TABLE = 'CREATE TABLE IF NOT EXISTS ';
const STATEMENT_END = '\n);';
const CONSTRAINT_WORDS = new Set(['CHECK', 'UNIQUE', 'PRIMARY', 'FOREIGN', 'CONSTRAINT']);

const trimCommas = (text: string) => text.trim().replace(/,+$/, '').trim();

function parseBody(body: string): SchemaColumn[] {
  const columns: SchemaColumn[] = [];
  for (const rawLine of body.split('\n')) {
    let line = rawLine.endsWith('\r') ? rawLine.slice(0, -1) : rawLine;
    const comment = line.indexOf('--');
    if (comment >= 0) line = line.slice(0, comment);
    line = trimCommas(line);
    const space = line.search(/\s/);
    if (!line || space < 0) continue;
    const name = line.slice(0, space);
    const definition = line.slice(space + 1).trim();
    if (CONSTRAINT_WORDS.has(name) || !definition) continue;
    columns.push({ name, definition });
  }
  return columns;
}

export function scanSchemaTables(script: string = SCHEMA_SQL): SchemaTable[] {
  const tables: SchemaTable[] = [];
  let from = 0;
  for (;;) {
    const start = script.indexOf(CREATE_TABLE, from);
    if (start < 0) break;
    const paren = script.indexOf('(', start + CREATE_TABLE.length);
    if (paren < 0) break;
    const end = script.indexOf(STATEMENT_END, paren);
    if (end < 0) break;
    from = end + STATEMENT_END.length;
    tables.push({
      name: script.slice(start + CREATE_TABLE.length, paren).trim(),
      columns: parseBody(script.slice(paren + 1, end)),
      statement: script.slice(start, from),
    });
  }
  return tables;
}

/** Every CREATE INDEX statement of the script, in script order. */
export function scanSchemaIndexes(script: string = SCHEMA_SQL): string[] {
  const withoutComments = script.replace(/--[^\n]*/g, '');
  return [...withoutComments.matchAll(/CREATE (?:UNIQUE )?INDEX[^;]*;/g)].map((match) =>
    match[0].trim(),
  );
}

/** Every CREATE TRIGGER statement of the script, in script order (each ends with a line "END;"). */
export function scanSchemaTriggers(script: string = SCHEMA_SQL): string[] {
  const withoutComments = script.replace(/--[^\n]*/g, '');
  return [...withoutComments.matchAll(/CREATE TRIGGER [\s\S]*?\nEND;/g)].map((match) =>
    match[0].trim(),
  );
}

/**
 * A column definition as it can be added to a table that already holds rows: everything from
 * " DEFAULT (strftime(" on goes, and " NOT NULL", " PRIMARY KEY" and " AUTOINCREMENT" are removed.
 */
export function addableColumnDefinition(definition: string): string {
  let text = trimCommas(definition);
  const cut = text.indexOf(' DEFAULT (strftime(');
  if (cut >= 0) text = text.slice(0, cut);
  for (const clause of [' NOT NULL', ' PRIMARY KEY', ' AUTOINCREMENT']) {
    text = text.split(clause).join('');
  }
  return text.trim();
}

/** The parenthesised default of a definition ("(strftime('%s', 'now') * 1000)"), or null. */
export function expressionDefault(definition: string): string | null {
  const at = definition.indexOf(' DEFAULT (');
  return at < 0 ? null : definition.slice(at + ' DEFAULT '.length).trim();
}

let cachedTables: Map<string, SchemaTable> | null = null;

export function schemaTable(name: string): SchemaTable {
  cachedTables ??= new Map(scanSchemaTables().map((table) => [table.name, table]));
  const table = cachedTables.get(name);
  if (!table) throw new Error(`schema script has no ${name} table`);
  return table;
}
