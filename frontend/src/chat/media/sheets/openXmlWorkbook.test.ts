import { strToU8, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { columnOf, readOpenXmlWorkbook } from './openXmlWorkbook';

const WORKBOOK = `<?xml version="1.0"?><workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"><sheets><sheet name="訂單" sheetId="1" r:id="rId7"/></sheets></workbook>`;
const RELS = `<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId7" Target="/xl/worksheets/orders.xml"/></Relationships>`;
const STRINGS = `<sst xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><si><t>品名</t></si><si><r><t>Wid</t></r><r><t>get</t></r></si></sst>`;
const SHEET = `<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"><sheetData>
<row r="1"><c r="A1" t="s"><v>0</v></c><c r="C1" t="inlineStr"><is><t>qty</t></is></c></row>
<row r="2"><c r="A2" t="s"><v>1</v></c><c r="AA2"><v>42</v></c><c r="B2" t="s"><v>9</v></c></row>
<row r="3"><c r="A3"><v></v></c></row>
</sheetData></worksheet>`;

describe('open-XML workbook reader', () => {
  it('reads the first sheet through its relationship, shared and inline strings', () => {
    const archive = zipSync({
      'xl/workbook.xml': strToU8(WORKBOOK),
      'xl/_rels/workbook.xml.rels': strToU8(RELS),
      'xl/sharedStrings.xml': strToU8(STRINGS),
      'xl/worksheets/orders.xml': strToU8(SHEET),
    });
    const sheet = readOpenXmlWorkbook(archive);
    expect(sheet.sheetName).toBe('訂單');
    expect(sheet.rows[0]).toEqual(['品名', '', 'qty']);
    // "AA2" is clamped to the last previewed column; a missing shared string reads as empty.
    expect(sheet.rows[1]![0]).toBe('Widget');
    expect(sheet.rows[1]![1]).toBe('');
    expect(sheet.rows[1]).toHaveLength(24);
    expect(sheet.rows[1]![23]).toBe('42');
    expect(sheet.rows).toHaveLength(2);
  });

  it('falls back to sheet1 and gives no rows without a sheet part', () => {
    const fallback = zipSync({ 'xl/worksheets/sheet1.xml': strToU8(SHEET) });
    expect(readOpenXmlWorkbook(fallback)).toMatchObject({ sheetName: 'Sheet1' });
    expect(readOpenXmlWorkbook(zipSync({ 'other.txt': strToU8('x') })).rows).toEqual([]);
  });

  it.each([
    ['A1', 0],
    ['Z9', 23],
    ['X3', 23],
    ['W3', 22],
    ['12', 0],
  ])('column of %s is %i', (reference, column) => {
    expect(columnOf(reference)).toBe(column);
  });
});
