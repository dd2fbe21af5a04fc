// The first sheet of an open-XML workbook (".xlsx"): the archive's workbook, relationships, shared
// strings and the sheet part. A part declaring more than 64 MiB uncompressed is not inflated.
import { unzipSync } from 'fflate';
import { SHEET_LIMITS, putCell, shapeRows, type SheetPreview } from './sheetLimits';

export const MAX_PART_BYTES = 64 * 1024 * 1024;

const utf8 = new TextDecoder('utf-8');

function parts(archive: Uint8Array, names: ReadonlySet<string>): Record<string, string> {
  const files = unzipSync(archive, {
    filter: (file) => names.has(file.name) && file.originalSize <= MAX_PART_BYTES,
  });
  return Object.fromEntries(
    Object.entries(files).map(([name, bytes]) => [name, utf8.decode(bytes)]),
  );
}

const xml = (text: string | undefined) =>
  text ? new DOMParser().parseFromString(text, 'application/xml') : null;

const byName = (root: ParentNode | null, name: string): Element[] =>
  root
    ? [...(root as Element | Document).getElementsByTagName('*')].filter(
        (node) => node.localName === name,
      )
    : [];

const runsText = (element: Element) =>
  byName(element, 't')
    .map((node) => node.textContent ?? '')
    .join('');

/** The column of a cell reference ("AA1" → 26), clamped to the preview's last column. */
export function columnOf(reference: string): number {
  const letters = /^[A-Za-z]*/.exec(reference)![0].toUpperCase();
  let column = 0;
  for (const letter of letters) column = column * 26 + (letter.charCodeAt(0) - 64);
  return Math.min(Math.max(column - 1, 0), SHEET_LIMITS.columns - 1);
}

function sheetTarget(
  workbook: Document | null,
  rels: Document | null,
): { name: string; path: string } {
  const sheet = byName(workbook, 'sheet')[0];
  const name = sheet?.getAttribute('name') || 'Sheet1';
  const id =
    sheet?.getAttribute('r:id') ??
    [...(sheet?.attributes ?? [])].find((attribute) => attribute.localName === 'id')?.value;
  const relation = byName(rels, 'Relationship').find((node) => node.getAttribute('Id') === id);
  const target = relation?.getAttribute('Target')?.replace(/^\/+/, '');
  if (!target) return { name, path: 'xl/worksheets/sheet1.xml' };
  return { name, path: target.startsWith('xl/') ? target : `xl/${target}` };
}

export function readOpenXmlWorkbook(archive: Uint8Array): SheetPreview {
  const head = parts(
    archive,
    new Set(['xl/workbook.xml', 'xl/_rels/workbook.xml.rels', 'xl/sharedStrings.xml']),
  );
  const { name, path } = sheetTarget(
    xml(head['xl/workbook.xml']),
    xml(head['xl/_rels/workbook.xml.rels']),
  );
  const sheetXml = parts(archive, new Set([path]))[path];
  if (!sheetXml) return { sheetName: name, rows: [] };
  const strings = byName(xml(head['xl/sharedStrings.xml']), 'si').map(runsText);
  const cells = new Map<number, Map<number, string>>();
  byName(xml(sheetXml), 'row')
    .slice(0, SHEET_LIMITS.rows)
    .forEach((row, rowIndex) => {
      byName(row, 'c')
        .slice(0, SHEET_LIMITS.columns)
        .forEach((cell) => {
          const type = cell.getAttribute('t');
          const value = byName(cell, 'v')[0]?.textContent ?? '';
          const text =
            type === 'inlineStr'
              ? runsText(byName(cell, 'is')[0] ?? cell)
              : type === 's'
                ? (strings[Number(value)] ?? '')
                : value;
          putCell(cells, rowIndex, columnOf(cell.getAttribute('r') ?? ''), text);
        });
    });
  return { sheetName: name, rows: shapeRows(cells) };
}
