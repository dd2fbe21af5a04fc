// A small reader for legacy ".xls" workbooks: the compound file's workbook stream, its shared
// strings, the first worksheet's cells. A file without the compound-file signature is read as
// delimited text. Every loop is bounded; malformed input gives fewer (or no) rows, never a throw.
import { SHEET_LIMITS, numberText, putCell, shapeRows, type SheetPreview } from './sheetLimits';

const SIGNATURE = [0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1];
const END_OF_CHAIN = 0xfffffffe;
const FREE = 0xffffffff;
const MAX_CHAIN = 10000;
const MAX_RECORDS = 10000;
const MAX_SHARED_STRINGS = 100000;

const latin1 = new TextDecoder('latin1');
const utf16 = new TextDecoder('utf-16le');

export function isCompoundFile(bytes: Uint8Array): boolean {
  return (
    bytes.length >= SIGNATURE.length && SIGNATURE.every((value, index) => bytes[index] === value)
  );
}

function delimitedText(bytes: Uint8Array, fileName: string): SheetPreview {
  const text = new TextDecoder('utf-8').decode(bytes);
  const rows = text
    .split(/\r?\n/)
    .slice(0, SHEET_LIMITS.rows)
    .map((line) =>
      line
        .split(/[\t,]/)
        .slice(0, SHEET_LIMITS.columns)
        .map((cell) => cell.trim()),
    )
    .filter((cells) => cells.some((cell) => cell !== ''));
  return { sheetName: fileName, rows };
}

interface DirectoryEntry {
  name: string;
  type: number;
  start: number;
  size: number;
}

class CompoundFile {
  private readonly view: DataView;
  readonly sectorSize: number;
  readonly miniSectorSize: number;
  private readonly fat: number[];

  constructor(private readonly bytes: Uint8Array) {
    this.view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    this.sectorSize = 2 ** this.u16(30);
    this.miniSectorSize = 2 ** this.u16(32);
    const fatCount = this.u32(44);
    const fatSectors: number[] = [];
    for (let offset = 76; offset + 4 <= 512 && fatSectors.length < fatCount; offset += 4) {
      const sector = this.u32(offset);
      if (sector !== FREE) fatSectors.push(sector);
    }
    this.fat = [];
    for (const sector of fatSectors) {
      const start = (sector + 1) * this.sectorSize;
      if (start + this.sectorSize > bytes.length) continue;
      for (let offset = start; offset < start + this.sectorSize; offset += 4)
        this.fat.push(this.u32(offset));
    }
  }

  u16(offset: number): number {
    return offset + 2 <= this.bytes.length ? this.view.getUint16(offset, true) : 0;
  }

  u32(offset: number): number {
    return offset + 4 <= this.bytes.length ? this.view.getUint32(offset, true) : FREE;
  }

  /** A chain through a table: stops at its end, outside the table, at a repeat or at the bound. */
  static chain(start: number, table: readonly number[]): number[] {
    const chain: number[] = [];
    const seen = new Set<number>();
    let index = start;
    while (
      index !== END_OF_CHAIN &&
      index !== FREE &&
      index < table.length &&
      !seen.has(index) &&
      chain.length < MAX_CHAIN
    ) {
      chain.push(index);
      seen.add(index);
      index = table[index]!;
    }
    return chain;
  }

  /** The bytes of a sector chain; sectors beyond the file are skipped. */
  readChain(start: number): Uint8Array {
    const parts: Uint8Array[] = [];
    for (const sector of CompoundFile.chain(start, this.fat)) {
      const offset = (sector + 1) * this.sectorSize;
      if (offset + this.sectorSize > this.bytes.length) continue;
      parts.push(this.bytes.subarray(offset, offset + this.sectorSize));
    }
    return concat(parts);
  }

  directory(): DirectoryEntry[] {
    const bytes = this.readChain(this.u32(48));
    const view = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
    const entries: DirectoryEntry[] = [];
    for (let offset = 0; offset + 128 <= bytes.length; offset += 128) {
      const nameLength = view.getUint16(offset + 64, true);
      if (nameLength < 2) continue;
      const raw = bytes.subarray(offset, offset + Math.min(nameLength - 2, 64));
      entries.push({
        name: utf16.decode(raw).replace(/\0+$/, ''),
        type: bytes[offset + 66]!,
        start: view.getUint32(offset + 116, true),
        size: view.getUint32(offset + 120, true) + view.getUint32(offset + 124, true) * 2 ** 32,
      });
    }
    return entries;
  }

  /** A stream's bytes: from the mini stream below the cut-off, else from its sectors. */
  stream(entry: DirectoryEntry, root: DirectoryEntry | undefined): Uint8Array {
    const cutoff = this.u32(56);
    const miniFatStart = this.u32(60);
    const miniFatCount = this.u32(64);
    if (entry.size < cutoff && root && miniFatCount > 0 && miniFatStart !== END_OF_CHAIN) {
      const miniFatBytes = this.readChain(miniFatStart);
      const miniFatView = new DataView(
        miniFatBytes.buffer,
        miniFatBytes.byteOffset,
        miniFatBytes.byteLength,
      );
      const miniFat: number[] = [];
      for (let offset = 0; offset + 4 <= miniFatBytes.length; offset += 4)
        miniFat.push(miniFatView.getUint32(offset, true));
      const ministream = this.readChain(root.start);
      const parts: Uint8Array[] = [];
      for (const sector of CompoundFile.chain(entry.start, miniFat)) {
        const offset = sector * this.miniSectorSize;
        if (offset + this.miniSectorSize > ministream.length) continue;
        parts.push(ministream.subarray(offset, offset + this.miniSectorSize));
      }
      return concat(parts).subarray(0, entry.size);
    }
    return this.readChain(entry.start).subarray(0, entry.size);
  }
}

function concat(parts: readonly Uint8Array[]): Uint8Array {
  const total = parts.reduce((sum, part) => sum + part.length, 0);
  const out = new Uint8Array(total);
  let offset = 0;
  for (const part of parts) {
    out.set(part, offset);
    offset += part.length;
  }
  return out;
}

interface BiffRecord {
  type: number;
  data: Uint8Array;
  view: DataView;
}

function* records(stream: Uint8Array, from = 0): Generator<BiffRecord> {
  const view = new DataView(stream.buffer, stream.byteOffset, stream.byteLength);
  let offset = from;
  for (let count = 0; count < MAX_RECORDS && offset + 4 <= stream.length; count += 1) {
    const type = view.getUint16(offset, true);
    const length = view.getUint16(offset + 2, true);
    if (offset + 4 + length > stream.length) return;
    const data = stream.subarray(offset + 4, offset + 4 + length);
    yield { type, data, view: new DataView(data.buffer, data.byteOffset, data.byteLength) };
    offset += 4 + length;
  }
}

/** A BIFF string at `offset`: character count (u16 or byte), flag byte, then the characters. */
function biffString(
  data: Uint8Array,
  offset: number,
  count: number,
): { text: string; end: number } {
  const flags = data[offset] ?? 0;
  let position = offset + 1;
  let runs = 0;
  let extension = 0;
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  if (flags & 8 && position + 2 <= data.length) {
    runs = view.getUint16(position, true);
    position += 2;
  }
  if (flags & 4 && position + 4 <= data.length) {
    extension = view.getUint32(position, true);
    position += 4;
  }
  const width = flags & 1 ? 2 : 1;
  const raw = data.subarray(position, Math.min(data.length, position + count * width));
  const text = width === 2 ? utf16.decode(raw) : latin1.decode(raw);
  return { text, end: position + count * width + runs * 4 + extension };
}

function sharedStrings(all: BiffRecord[]): string[] {
  const first = all.findIndex((record) => record.type === 252);
  if (first < 0) return [];
  const parts = [all[first]!.data];
  for (let index = first + 1; index < all.length && all[index]!.type === 60; index += 1)
    parts.push(all[index]!.data);
  const data = concat(parts);
  if (data.length < 8) return [];
  const view = new DataView(data.buffer, data.byteOffset, data.byteLength);
  const count = Math.min(view.getUint32(4, true), MAX_SHARED_STRINGS);
  const strings: string[] = [];
  let offset = 8;
  while (strings.length < count && offset + 3 <= data.length) {
    const length = view.getUint16(offset, true);
    const { text, end } = biffString(data, offset + 2, length);
    strings.push(text);
    offset = end;
  }
  return strings;
}

/** An RK value: an integer or the high half of a double, either possibly divided by 100. */
export function rkValue(raw: number): number {
  let value: number;
  if (raw & 2) value = raw >> 2;
  else {
    const buffer = new DataView(new ArrayBuffer(8));
    buffer.setUint32(0, (raw & ~3) >>> 0, false);
    buffer.setUint32(4, 0, false);
    value = buffer.getFloat64(0, false);
  }
  return raw & 1 ? value / 100 : value;
}

function sheetCells(stream: Uint8Array, offset: number, strings: readonly string[]): string[][] {
  const cells = new Map<number, Map<number, string>>();
  for (const { type, data, view } of records(stream, offset)) {
    if (type === 10) break;
    if (data.length < 4) continue;
    const row = view.getUint16(0, true);
    const column = view.getUint16(2, true);
    switch (type) {
      case 253:
        if (data.length >= 10) putCell(cells, row, column, strings[view.getUint32(6, true)] ?? '');
        break;
      case 515:
        if (data.length >= 14) putCell(cells, row, column, numberText(view.getFloat64(6, true)));
        break;
      case 638:
        if (data.length >= 10)
          putCell(cells, row, column, numberText(rkValue(view.getInt32(6, true))));
        break;
      case 189:
        if (data.length >= 8) {
          const last = view.getUint16(data.length - 2, true);
          for (
            let col = column, at = 4;
            col <= last && at + 6 <= data.length - 2;
            col += 1, at += 6
          )
            putCell(cells, row, col, numberText(rkValue(view.getInt32(at + 2, true))));
        }
        break;
      case 516:
        if (data.length >= 9)
          putCell(cells, row, column, biffString(data, 8, view.getUint16(6, true)).text);
        break;
      case 517:
        if (data.length >= 8)
          putCell(cells, row, column, data[7] === 1 ? '#ERROR' : data[6] ? 'TRUE' : 'FALSE');
        break;
      case 6:
        if (data.length >= 14 && !(data[12] === 0xff && data[13] === 0xff))
          putCell(cells, row, column, numberText(view.getFloat64(6, true)));
        break;
      default:
        break;
    }
  }
  return shapeRows(cells);
}

function workbook(stream: Uint8Array): SheetPreview {
  const globals = [...records(stream)];
  const strings = sharedStrings(globals);
  const sheets = globals
    .filter((record) => record.type === 133 && record.data.length >= 8)
    .map(({ data, view }) => ({
      offset: view.getUint32(0, true),
      type: data[5]!,
      name: biffString(data, 7, data[6]!).text,
    }));
  const sheet = sheets.find((entry) => entry.type === 0) ?? sheets[0];
  if (!sheet) return { sheetName: '', rows: [] };
  return { sheetName: sheet.name, rows: sheetCells(stream, sheet.offset, strings) };
}

/** The first sheet of a legacy workbook (or of delimited text named ".xls"). */
export function readLegacyWorkbook(bytes: Uint8Array, fileName: string): SheetPreview {
  if (!isCompoundFile(bytes)) return delimitedText(bytes, fileName);
  const file = new CompoundFile(bytes);
  // Only the sector sizes real workbooks use are read.
  if (![512, 4096].includes(file.sectorSize) || file.miniSectorSize !== 64)
    return { sheetName: fileName, rows: [] };
  const entries = file.directory();
  const root = entries.find((entry) => entry.type === 5);
  const book = entries.find((entry) => entry.type === 2 && /^(workbook|book)$/i.test(entry.name));
  if (!book) return { sheetName: fileName, rows: [] };
  return workbook(file.stream(book, root));
}
