// How much of a workbook a preview shows, and the row shaping both readers share.

export const SHEET_LIMITS = { rows: 120, columns: 24 };

export interface SheetPreview {
  sheetName: string;
  rows: string[][];
}

/** Rows by index, each padded to its length (1 to 24 cells); rows without any text are dropped. */
export function shapeRows(cells: Map<number, Map<number, string>>): string[][] {
  return [...cells.entries()]
    .filter(([row]) => row < SHEET_LIMITS.rows)
    .sort(([a], [b]) => a - b)
    .map(([, columns]) => {
      const width = Math.min(
        SHEET_LIMITS.columns,
        Math.max(1, ...[...columns.keys()].map((c) => c + 1)),
      );
      return Array.from({ length: width }, (_, column) => columns.get(column) ?? '');
    })
    .filter((row) => row.some((cell) => cell !== ''));
}

export function putCell(
  cells: Map<number, Map<number, string>>,
  row: number,
  column: number,
  value: string,
): void {
  if (row >= SHEET_LIMITS.rows || column >= SHEET_LIMITS.columns) return;
  let columns = cells.get(row);
  if (!columns) {
    columns = new Map();
    cells.set(row, columns);
  }
  columns.set(column, value);
}

/** Whole numbers as integers, others rounded to 10 decimals without trailing zeros. */
export function numberText(value: number): string {
  if (!Number.isFinite(value)) return String(value);
  if (Number.isInteger(value)) return String(value);
  return String(Number.parseFloat(value.toFixed(10)));
}
