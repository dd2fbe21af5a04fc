import { describe, expect, it } from 'vitest';
import { readLegacyWorkbook, rkValue } from './legacyWorkbook';

// Hand-built BIFF records and compound files, small enough to see what each case changes.
const u16 = (value: number) => [value & 0xff, (value >> 8) & 0xff];
const u32 = (value: number) => [
  value & 0xff,
  (value >>> 8) & 0xff,
  (value >>> 16) & 0xff,
  (value >>> 24) & 0xff,
];
const f64 = (value: number) => {
  const view = new DataView(new ArrayBuffer(8));
  view.setFloat64(0, value, true);
  return [...new Uint8Array(view.buffer)];
};
const record = (type: number, payload: number[]) => [
  ...u16(type),
  ...u16(payload.length),
  ...payload,
];
const cell = (row: number, column: number, rest: number[]) => [
  ...u16(row),
  ...u16(column),
  ...u16(0),
  ...rest,
];
const latin = (text: string) => [...text].map((c) => c.charCodeAt(0));
const wide = (text: string) => [...text].flatMap((c) => u16(c.charCodeAt(0)));

function biffStream(
  sheetRecords: number[][],
  strings: number[][] = [],
  sheetName = 'Data',
): Uint8Array {
  const sst = strings.length
    ? record(252, [...u32(strings.length), ...u32(strings.length), ...strings.flat()])
    : [];
  const sheetEntry = (offset: number) =>
    record(133, [...u32(offset), 0, 0, sheetName.length, 0, ...latin(sheetName)]);
  const globalsLength =
    record(2057, u16(0x600)).length + sheetEntry(0).length + sst.length + record(10, []).length;
  const globals = [
    ...record(2057, u16(0x600)),
    ...sheetEntry(globalsLength),
    ...sst,
    ...record(10, []),
  ];
  return new Uint8Array([
    ...globals,
    ...record(2057, u16(0x600)),
    ...sheetRecords.flat(),
    ...record(10, []),
  ]);
}

interface CompoundOptions {
  sectorShift?: number;
  /** Below this size a stream lives in the mini stream. */
  cutoff?: number;
  /** FAT entries to overwrite: [index, value]. */
  fatPatch?: Array<[number, number]>;
}

const SECTOR = 512;
const END = 0xfffffffe;
const FREE = 0xffffffff;

function sectorsOf(bytes: Uint8Array, size = SECTOR): Uint8Array[] {
  const out: Uint8Array[] = [];
  for (let offset = 0; offset < Math.max(bytes.length, 1); offset += size) {
    const sector = new Uint8Array(size);
    sector.set(bytes.subarray(offset, offset + size));
    out.push(sector);
  }
  return out;
}

function dirEntry(name: string, type: number, start: number, size: number): number[] {
  const entry = new Array<number>(128).fill(0);
  wide(`${name}\0`).forEach((value, index) => (entry[index] = value));
  [...u16((name.length + 1) * 2)].forEach((value, index) => (entry[64 + index] = value));
  entry[66] = type;
  u32(start).forEach((value, index) => (entry[116 + index] = value));
  u32(size).forEach((value, index) => (entry[120 + index] = value));
  return entry;
}

/** A compound file holding one "Workbook" stream, in sectors or in the mini stream. */
function compoundFile(stream: Uint8Array, options: CompoundOptions = {}): Uint8Array {
  const cutoff = options.cutoff ?? 0;
  const mini = stream.length < cutoff;
  const fat: number[] = new Array(128).fill(FREE);
  fat[0] = 0xfffffffd;
  fat[1] = END;
  let next = 2;
  const chainOf = (count: number) => {
    const start = next;
    for (let i = 0; i < count; i += 1) fat[next + i] = i === count - 1 ? END : next + i + 1;
    next += count;
    return start;
  };
  const data: Uint8Array[] = [];
  let rootStart = END;
  let rootSize = 0;
  let miniFatStart = END;
  let bookStart: number;
  if (mini) {
    const miniSectors = sectorsOf(stream, 64);
    const ministream = new Uint8Array(miniSectors.length * 64);
    miniSectors.forEach((sector, index) => ministream.set(sector, index * 64));
    const miniFat = new Uint8Array(SECTOR).fill(0xff);
    miniSectors.forEach((_, index) =>
      miniFat.set(u32(index === miniSectors.length - 1 ? END : index + 1), index * 4),
    );
    miniFatStart = chainOf(1);
    data.push(miniFat);
    const streamSectors = sectorsOf(ministream);
    rootStart = chainOf(streamSectors.length);
    rootSize = ministream.length;
    data.push(...streamSectors);
    bookStart = 0;
  } else {
    const streamSectors = sectorsOf(stream);
    bookStart = chainOf(streamSectors.length);
    data.push(...streamSectors);
  }
  for (const [index, value] of options.fatPatch ?? []) fat[index] = value;
  const header = new Uint8Array(SECTOR);
  header.set([0xd0, 0xcf, 0x11, 0xe0, 0xa1, 0xb1, 0x1a, 0xe1]);
  header.set(u16(options.sectorShift ?? 9), 30);
  header.set(u16(6), 32);
  header.set(u32(1), 44);
  header.set(u32(1), 48);
  header.set(u32(cutoff), 56);
  header.set(u32(miniFatStart), 60);
  header.set(u32(mini ? 1 : 0), 64);
  for (let offset = 76; offset < 512; offset += 4) header.set(u32(FREE), offset);
  header.set(u32(0), 76);
  const fatSector = new Uint8Array(fat.flatMap(u32));
  const directory = new Uint8Array(SECTOR);
  directory.set(dirEntry('Root Entry', 5, rootStart, rootSize), 0);
  directory.set(dirEntry('Workbook', 2, bookStart, stream.length), 128);
  const parts = [header, fatSector, directory, ...data];
  const out = new Uint8Array(parts.length * SECTOR);
  parts.forEach((part, index) => out.set(part, index * SECTOR));
  return out;
}

const rk = (raw: number) => u32(raw >>> 0);

const CELLS = [
  record(638, cell(0, 0, rk((1234 << 2) | 3))), // integer 1234 / 100
  record(638, cell(0, 1, rk((0x3ff80000 & ~3) >>> 0))), // 1.5 as the high half of a double
  record(189, [
    ...u16(1),
    ...u16(1),
    ...u16(0),
    ...rk((7 << 2) | 2),
    ...u16(0),
    ...rk((8 << 2) | 2),
    ...u16(2),
  ]),
  record(517, cell(2, 0, [1, 0])),
  record(517, cell(2, 1, [0x07, 1])),
  record(6, cell(3, 0, [...f64(2.5)])),
  record(6, cell(3, 1, [0, 0, 0, 0, 0, 0, 0xff, 0xff])),
  record(515, cell(4, 2, f64(1 / 3))),
  record(253, cell(5, 0, u32(1))),
  record(516, [...u16(6), ...u16(1), ...u16(0), ...u16(3), 0, ...latin('abc')]),
  record(638, cell(200, 0, rk((9 << 2) | 2))), // beyond 120 rows
];
const STRINGS = [
  [...u16(2), 0, ...latin('hi')],
  [...u16(2), 1, ...wide('中文')],
];

const EXPECTED = [
  ['12.34', '1.5'],
  ['', '7', '8'],
  ['TRUE', '#ERROR'],
  ['2.5'],
  ['', '', '0.3333333333'],
  ['中文'],
  ['', 'abc'],
];

describe('legacy workbook reader', () => {
  it('reads RK, MULRK, BOOLERR, FORMULA, NUMBER, SST and LABEL cells', () => {
    const sheet = readLegacyWorkbook(compoundFile(biffStream(CELLS, STRINGS)), 'book.xls');
    expect(sheet.sheetName).toBe('Data');
    expect(sheet.rows).toEqual(EXPECTED);
  });

  it('reads a stream below the cut-off from the mini stream', () => {
    const stream = biffStream(CELLS, STRINGS);
    expect(stream.length).toBeLessThan(4096);
    expect(readLegacyWorkbook(compoundFile(stream, { cutoff: 4096 }), 'book.xls').rows).toEqual(
      EXPECTED,
    );
  });

  it('gives no rows for a sector shift it does not read', () => {
    expect(
      readLegacyWorkbook(compoundFile(biffStream(CELLS, STRINGS), { sectorShift: 20 }), 'b.xls')
        .rows,
    ).toEqual([]);
  });

  it('stops a FAT chain at a repeated index and uses what was read', () => {
    // A long sheet spans several sectors; its last sector points back to the first one.
    const many = Array.from({ length: 100 }, (_, row) =>
      record(638, cell(row, 0, rk((row << 2) | 2))),
    );
    const stream = biffStream(many);
    const sectors = Math.ceil(stream.length / SECTOR);
    expect(sectors).toBeGreaterThan(2);
    const looped = compoundFile(stream, { fatPatch: [[2 + sectors - 1, 2]] });
    expect(readLegacyWorkbook(looped, 'b.xls').rows).toHaveLength(100);
    // A loop that cuts the stream off before the sheet's records gives no rows.
    const cutOff = compoundFile(stream, { fatPatch: [[2, 2]] });
    expect(readLegacyWorkbook(cutOff, 'b.xls').rows.length).toBeLessThan(100);
  });

  it('reads comma-separated text named .xls', () => {
    const text = new TextEncoder().encode('name, qty\r\n\r\n,\nwidget,3\tblue\n');
    expect(readLegacyWorkbook(text, 'export.xls')).toEqual({
      sheetName: 'export.xls',
      rows: [
        ['name', 'qty'],
        ['widget', '3', 'blue'],
      ],
    });
  });

  it.each([
    [(1234 << 2) | 3, 12.34],
    [(-5 << 2) | 2, -5],
    [0x3ff00000, 1],
    [0x3ff00001, 0.01],
  ])('decodes RK %i as %d', (raw, value) => {
    expect(rkValue(raw)).toBeCloseTo(value, 10);
  });
});
