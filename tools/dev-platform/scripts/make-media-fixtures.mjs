// Writes the media room's files into fixtures/media: pictures and their thumbnails (ImageMagick),
// a clip and a sound (Debian's ffmpeg), a PDF, Word and Excel documents (the front end's fflate
// and xlsx packages) and text files. Run again only to change them; the files are kept in the
// repository so the platform needs none of these tools.
//   node scripts/make-media-fixtures.mjs
import { execFileSync } from 'node:child_process';
import { mkdirSync, writeFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const out = path.join(here, '../fixtures/media');
const require = createRequire(path.join(here, '../../../frontend/package.json'));
const { strToU8, zipSync } = require('fflate');
const XLSX = require('xlsx');
mkdirSync(out, { recursive: true });
const at = (name) => path.join(out, name);
const run = (cmd, args) => execFileSync(cmd, args, { stdio: ['ignore', 'ignore', 'inherit'] });

// pictures: a gradient with a mark in one corner, so scaling and rotation show
run('convert', ['-size', '1200x800', 'gradient:#1e3a8a-#f59e0b', '-fill', '#ef4444', '-draw', 'rectangle 0,0 240,160', '-strip', at('photo.png')]);
run('convert', [at('photo.png'), '-resize', '300x200', '-strip', at('photo-thumb.png')]);
run('convert', ['-size', '800x600', 'plasma:fractal', '-seed', '7', '-strip', '-quality', '85', at('photo.jpg')]);
run('convert', [at('photo.jpg'), '-resize', '200x150', '-strip', '-quality', '80', at('photo-thumb.jpg')]);
// a 2 s clip (H.264, its first frame as the poster) and a 2 s tone (AAC)
run('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=15:duration=2', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', at('clip.mp4')]);
run('ffmpeg', ['-y', '-loglevel', 'error', '-i', at('clip.mp4'), '-frames:v', '1', at('clip-poster.jpg')]);
run('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'sine=frequency=440:duration=2', '-c:a', 'aac', '-b:a', '96k', '-movflags', '+faststart', at('tone.m4a')]);

// a one-page PDF with a line of text, its cross-reference offsets counted
{
  const objects = [
    '<< /Type /Catalog /Pages 2 0 R >>',
    '<< /Type /Pages /Kids [3 0 R] /Count 1 >>',
    '<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 200] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>',
    null,
    '<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>',
  ];
  const stream = 'BT /F1 18 Tf 40 100 Td (Quarterly report) Tj ET';
  objects[3] = `<< /Length ${stream.length} >>\nstream\n${stream}\nendstream`;
  let pdf = '%PDF-1.4\n';
  const offsets = objects.map((body, i) => {
    const offset = pdf.length;
    pdf += `${i + 1} 0 obj\n${body}\nendobj\n`;
    return offset;
  });
  const xref = pdf.length;
  pdf += `xref\n0 ${objects.length + 1}\n0000000000 65535 f \n`;
  for (const offset of offsets) pdf += `${String(offset).padStart(10, '0')} 00000 n \n`;
  pdf += `trailer\n<< /Size ${objects.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  writeFileSync(at('report.pdf'), pdf);
}

// a Word document: a heading, a paragraph, a link to a script address and a table
{
  const W =
    'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';
  const cell = (text) => `<w:tc><w:p><w:r><w:t>${text}</w:t></w:r></w:p></w:tc>`;
  const body =
    '<w:p><w:pPr><w:pStyle w:val="Heading1"/></w:pPr><w:r><w:t>會議紀錄</w:t></w:r></w:p>' +
    '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>出席：</w:t></w:r><w:r><w:t>王小明、林小姐</w:t></w:r></w:p>' +
    '<w:p><w:hyperlink r:id="rId9"><w:r><w:t>點我查看</w:t></w:r></w:hyperlink></w:p>' +
    `<w:tbl><w:tr>${cell('項目')}${cell('負責人')}</w:tr><w:tr>${cell('報價')}${cell('王小明')}</w:tr></w:tbl>`;
  const zip = zipSync({
    '[Content_Types].xml': strToU8(
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    '_rels/.rels': strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    'word/_rels/document.xml.rels': strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(document.cookie)" TargetMode="External"/></Relationships>',
    ),
    'word/document.xml': strToU8(`<?xml version="1.0"?><w:document ${W}><w:body>${body}</w:body></w:document>`),
  });
  writeFileSync(at('minutes.docx'), zip);
}

// workbooks: the same small table as Office Open XML and as a legacy (BIFF8) workbook
{
  const rows = [
    ['品項', '數量', '單價'],
    ['紅茶', 12, 35.5],
    ['綠茶', 8, 30],
    ['奶茶', 20, 45.25],
  ];
  const book = XLSX.utils.book_new();
  XLSX.utils.book_append_sheet(book, XLSX.utils.aoa_to_sheet(rows), '訂單');
  writeFileSync(at('orders.xlsx'), XLSX.write(book, { type: 'buffer', bookType: 'xlsx' }));
  writeFileSync(at('orders.xls'), XLSX.write(book, { type: 'buffer', bookType: 'biff8' }));
}

writeFileSync(at('notes.txt'), '第一行：出貨明細\nsecond line <b>not bold</b>\n');
writeFileSync(at('escape.txt'), 'this file asks to be saved two folders up\n');
