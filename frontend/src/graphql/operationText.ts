import type { OperationRow } from './operationRow';
import { OPERATION_ROWS } from './operationRows';
import { MESSAGE_FIELDS_FRAGMENT } from './selections';

export function rootFieldOf(operationName: string): string {
  return operationName.charAt(0).toLowerCase() + operationName.slice(1);
}

const rowsByName = new Map(OPERATION_ROWS.map((row) => [row.name, row]));

export function operationRow(name: string): OperationRow {
  const row = rowsByName.get(name);
  if (!row) throw new Error(`unknown GraphQL operation: ${name}`);
  return row;
}

function dataSelection(row: OperationRow): string {
  if (row.data === null) return '';
  if (row.data === undefined) return 'data';
  return `data { ${row.data} }`;
}

function envelope(row: OperationRow): string {
  const data = dataSelection(row);
  switch (row.envelope) {
    case 'call':
      return ['success', data, 'status msg code timeCost'].filter(Boolean).join(' ');
    case 'noTimeCost':
      return ['status success msg code', data].filter(Boolean).join(' ');
    default:
      return ['status success', data, 'msg code timeCost'].filter(Boolean).join(' ');
  }
}

/** The operation definition alone (no fragments). */
function operationDefinitionText(row: OperationRow): string {
  const variables = row.variables ?? [];
  const definitions = variables.length
    ? `(${variables.map(([name, type]) => `$${name}: ${type}`).join(', ')})`
    : '';
  const args = variables.length
    ? `(${variables.map(([name]) => `${name}: $${name}`).join(', ')})`
    : '';
  return `${row.kind} ${row.name}${definitions} { ${rootFieldOf(row.name)}${args} { ${envelope(row)} } }`;
}

/** The full GraphQL text of one or more operations, with the fragments they use appended once. */
export function operationsText(names: readonly string[]): string {
  const rows = names.map(operationRow);
  const parts = rows.map(operationDefinitionText);
  if (rows.some((row) => row.usesMessageFields)) parts.push(MESSAGE_FIELDS_FRAGMENT);
  return parts.join('\n');
}

export function operationText(name: string): string {
  return operationsText([name]);
}

/** The alias of the `index`th copy of a root field in a repeated operation. */
export function repeatedFieldAlias(index: number): string {
  return `item${index}`;
}

/**
 * One operation whose root field is asked `count` times in one document, each copy under its own
 * alias (`item0`, `item1`...) with its own variables (the row's names suffixed with the index); the
 * copies share one fragment of the envelope, so the document grows by a line per copy.
 */
export function repeatedOperationText(name: string, count: number): string {
  const row = operationRow(name);
  if (!row.responseType) throw new Error(`${name} names no response type to repeat over`);
  const variables = row.variables ?? [];
  const fragment = `${row.name}Envelope`;
  const copies = Array.from({ length: count }, (_, index) => index);
  const definitions = copies.flatMap((index) => variables.map(([variable, type]) => `$${variable}${index}: ${type}`));
  const fields = copies.map((index) => {
    const args = variables.length
      ? `(${variables.map(([variable]) => `${variable}: $${variable}${index}`).join(', ')})`
      : '';
    return `${repeatedFieldAlias(index)}: ${rootFieldOf(row.name)}${args} { ...${fragment} }`;
  });
  const head = definitions.length ? `${row.kind} ${row.name}(${definitions.join(', ')})` : `${row.kind} ${row.name}`;
  const parts = [`${head} { ${fields.join(' ')} }`, `fragment ${fragment} on ${row.responseType} { ${envelope(row)} }`];
  if (row.usesMessageFields) parts.push(MESSAGE_FIELDS_FRAGMENT);
  return parts.join('\n');
}
