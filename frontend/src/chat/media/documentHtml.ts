// Word documents as reduced HTML: the converter's output keeps only paragraph, emphasis, list,
// table and heading elements (others give way to their children) and positive whole-number
// colspan and rowspan.
import DOMPurify from 'dompurify';

const TAGS = [
  'p',
  'br',
  'strong',
  'b',
  'em',
  'i',
  'u',
  'ol',
  'ul',
  'li',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
];
const SPANS = ['colspan', 'rowspan'];

export function reduceDocumentHtml(html: string): string {
  const clean = DOMPurify.sanitize(html, {
    ALLOWED_TAGS: TAGS,
    ALLOWED_ATTR: SPANS,
    KEEP_CONTENT: true,
  });
  // An inert template: nothing in it loads or runs while the spans are checked.
  const holder = document.createElement('template');
  holder.innerHTML = clean;
  for (const element of holder.content.querySelectorAll('[colspan], [rowspan]')) {
    for (const name of SPANS) {
      const value = element.getAttribute(name);
      if (value !== null && !/^[1-9]\d*$/.test(value.trim())) element.removeAttribute(name);
    }
  }
  return holder.innerHTML;
}

export interface DocumentPreview {
  html: string;
  hasWarnings: boolean;
}

/** Converts a ".docx" file (the converter is loaded on first use). */
export async function convertDocument(bytes: ArrayBuffer): Promise<DocumentPreview> {
  const mammoth = await import('mammoth');
  // The converter's browser entry reads `arrayBuffer`, its Node entry (the test runner) `buffer`;
  // both open the same archive.
  const input = { arrayBuffer: bytes, buffer: bytes } as unknown as { arrayBuffer: ArrayBuffer };
  const result = await mammoth.convertToHtml(input);
  return {
    html: reduceDocumentHtml(result.value),
    hasWarnings: result.messages.some((message) => message.type === 'warning'),
  };
}
