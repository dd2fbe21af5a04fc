// The release description as safe HTML: a short list of text tags, links only to http, https
// and mailto, opened in a new browsing context without a referrer or opener.
import createDOMPurify from 'dompurify';

const ALLOWED_TAGS = [
  'a',
  'b',
  'blockquote',
  'br',
  'code',
  'div',
  'em',
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'i',
  'li',
  'ol',
  'p',
  'pre',
  's',
  'span',
  'strong',
  'u',
  'ul',
];
const ALLOWED_ATTR = ['href', 'title', 'target', 'rel'];
const LINK_SCHEME = /^(?:https?|mailto):/i;

let purifier: ReturnType<typeof createDOMPurify> | null = null;

function instance(): ReturnType<typeof createDOMPurify> {
  if (purifier) return purifier;
  const created = createDOMPurify(window);
  created.addHook('afterSanitizeAttributes', (node) => {
    if (node.tagName !== 'A') return;
    const href = node.getAttribute('href')?.trim() ?? '';
    if (!LINK_SCHEME.test(href)) {
      node.removeAttribute('href');
      node.removeAttribute('target');
      node.removeAttribute('rel');
      return;
    }
    node.setAttribute('target', '_blank');
    node.setAttribute('rel', 'noopener noreferrer');
  });
  purifier = created;
  return created;
}

export function sanitizeDescription(html: string): string {
  return instance().sanitize(html, { ALLOWED_TAGS, ALLOWED_ATTR });
}

export function isOpenableLink(href: string): boolean {
  return LINK_SCHEME.test(href.trim());
}
