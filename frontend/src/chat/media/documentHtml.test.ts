import { strToU8, zipSync } from 'fflate';
import { describe, expect, it } from 'vitest';
import { convertDocument, reduceDocumentHtml } from './documentHtml';

const W =
  'xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main" xmlns:r="http://schemas.openxmlformats.org/officeDocument/2006/relationships"';

function docx(body: string): ArrayBuffer {
  const bytes = zipSync({
    '[Content_Types].xml': strToU8(
      '<?xml version="1.0"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/><Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>',
    ),
    '_rels/.rels': strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>',
    ),
    'word/_rels/document.xml.rels': strToU8(
      '<?xml version="1.0"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId9" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/hyperlink" Target="javascript:alert(1)" TargetMode="External"/></Relationships>',
    ),
    'word/document.xml': strToU8(
      `<?xml version="1.0"?><w:document ${W}><w:body>${body}</w:body></w:document>`,
    ),
  });
  return bytes.buffer.slice(bytes.byteOffset, bytes.byteOffset + bytes.byteLength) as ArrayBuffer;
}

describe('document previews', () => {
  it('keeps only the listed elements and positive whole-number spans', () => {
    const html =
      '<h1 id="t" style="color:red">Title</h1>' +
      '<table><tr><td rowspan="2" onclick="steal()">a</td><td colspan="0">b</td><td colspan="1.5">c</td><td colspan=" 3 ">d</td></tr></table>' +
      '<p><a href="https://example.com">link</a><img src="data:image/png;base64,AAAA" alt="pic"><svg><circle/></svg></p>' +
      '<script>alert(1)</script><iframe src="https://x"></iframe>';
    expect(reduceDocumentHtml(html)).toBe(
      '<h1>Title</h1>' +
        '<table><tbody><tr><td rowspan="2">a</td><td>b</td><td>c</td><td colspan="3">d</td></tr></tbody></table>' +
        '<p>link</p>',
    );
  });

  it('converts a .docx with a link into text without anchors or handlers', async () => {
    const body =
      '<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>Bold</w:t></w:r></w:p>' +
      '<w:p><w:hyperlink r:id="rId9"><w:r><w:t>click me</w:t></w:r></w:hyperlink></w:p>';
    const preview = await convertDocument(docx(body));
    expect(preview.html).toBe('<p><strong>Bold</strong></p><p>click me</p>');
    const holder = document.createElement('div');
    holder.innerHTML = preview.html;
    expect(holder.querySelector('a, script, [onclick], [href]')).toBeNull();
  });
});
