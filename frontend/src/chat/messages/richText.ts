// Message text as markup: a markdown subset (raw HTML shown as text, the result cleaned by
// DOMPurify) and the plain-text segments with links, e-mail addresses, mentions and keywords.
import DOMPurify, { type DOMPurify as Purifier } from 'dompurify';
import { Marked } from 'marked';
import type { Mention } from '../chatTypes';
import { isFetchableMediaUrl, safeImageUrl, safeLinkUrl } from './safeLinks';

const MARKDOWN_MARKERS: readonly RegExp[] = [
  /^#{1,6}\s/m,
  /^\s*>\s?/m,
  /^\s*[-*+]\s+\S/m,
  /^\s*\d+[.)]\s+\S/m,
  /```|`[^`\n]+`/,
  /\*\*[^*\n]+\*\*|__[^_\n]+__/,
  /~~[^~\n]+~~/,
  /(^|[^\w*])\*[^*\s][^*\n]*\*(?!\w)/m,
  /^\s*(?:-{3,}|\*{3,}|_{3,})\s*$/m,
  /^\s*\|.*\|\s*$/m,
  /!?\[[^\]\n]*\]\([^)\s]+\)/,
];

/** Whether a text uses markdown markers. */
export const hasMarkdown = (text: string) => MARKDOWN_MARKERS.some((marker) => marker.test(text));

const escapeHtml = (text: string) =>
  text.replace(
    /[&<>"']/g,
    (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;', "'": '&#39;' })[c]!,
  );

const markdown = new Marked({ gfm: true, breaks: true, async: false });
markdown.use({ renderer: { html: ({ text }) => escapeHtml(text) } });

const ALLOWED_TAGS = [
  'h1',
  'h2',
  'h3',
  'h4',
  'h5',
  'h6',
  'p',
  'br',
  'blockquote',
  'ul',
  'ol',
  'li',
  'pre',
  'code',
  'strong',
  'em',
  'del',
  's',
  'hr',
  'table',
  'thead',
  'tbody',
  'tr',
  'th',
  'td',
  'a',
  'img',
  'input',
];
const ALLOWED_ATTR = [
  'href',
  'src',
  'alt',
  'title',
  'align',
  'start',
  'type',
  'checked',
  'disabled',
];

// An image of another host, as a link to it: the page never fetches it by itself.
function imageLink(src: string, alt: string | null): HTMLAnchorElement {
  const link = document.createElement('a');
  link.setAttribute('href', src);
  link.textContent = alt?.trim() || src;
  return link;
}

let purifier: Purifier | null = null;

function markdownPurifier(): Purifier {
  if (purifier) return purifier;
  const instance = DOMPurify(window);
  instance.addHook('afterSanitizeAttributes', (node) => {
    if (node.nodeName === 'A') {
      const href = safeLinkUrl(node.getAttribute('href'));
      // A link to anything else keeps only its text.
      if (href) node.setAttribute('href', href);
      else node.replaceWith(...Array.from(node.childNodes));
    } else if (node.nodeName === 'IMG') {
      const src = safeImageUrl(node.getAttribute('src'));
      if (src && isFetchableMediaUrl(src)) node.setAttribute('src', src);
      else if (src) node.replaceWith(imageLink(src, node.getAttribute('alt')));
      else node.remove();
    } else if (node.nodeName === 'INPUT') {
      if (node.getAttribute('type') !== 'checkbox') node.remove();
      else node.setAttribute('disabled', '');
    }
  });
  purifier = instance;
  return instance;
}

/**
 * The markdown subset as cleaned HTML: only the allowed elements, links and image sources, with
 * the keyword marked in its texts.
 */
export function renderMarkdown(text: string, keyword?: string): string {
  const html = markdown.parse(text) as string;
  const clean = markdownPurifier().sanitize(html, {
    ALLOWED_TAGS,
    ALLOWED_ATTR,
    ALLOW_DATA_ATTR: false,
    ALLOW_ARIA_ATTR: false,
  });
  return keyword?.trim() ? markKeywordInHtml(clean, keyword) : clean;
}

// Marks are added as elements around text nodes; no text is ever parsed as markup.
function markKeywordInHtml(html: string, keyword: string): string {
  const template = document.createElement('template');
  template.innerHTML = html;
  const walker = document.createTreeWalker(template.content, NodeFilter.SHOW_TEXT);
  const texts: Text[] = [];
  while (walker.nextNode()) texts.push(walker.currentNode as Text);
  for (const node of texts) {
    const segments = markKeyword(node.data, keyword);
    if (!segments.some((segment) => segment.kind === 'mark')) continue;
    node.replaceWith(
      ...segments.map((segment) => {
        if (segment.kind !== 'mark') return document.createTextNode(segment.text);
        const mark = document.createElement('mark');
        mark.textContent = segment.text;
        return mark;
      }),
    );
  }
  return template.innerHTML;
}

export type TextSegment =
  | { kind: 'text'; text: string }
  | { kind: 'mark'; text: string }
  | { kind: 'link'; text: string; href: string }
  | { kind: 'submit'; text: string; value: string }
  | { kind: 'mention'; text: string };

const LINK_PATTERN =
  /(https?:\/\/\S+)|(submit:\S+)|([A-Za-z0-9._%+-]+@[A-Za-z0-9-]+(?:\.[A-Za-z0-9-]+)*\.[A-Za-z]{2,})/g;

function markKeyword(text: string, keyword: string | undefined): TextSegment[] {
  const needle = keyword?.trim();
  if (!needle || !text) return text ? [{ kind: 'text', text }] : [];
  const out: TextSegment[] = [];
  const lower = text.toLowerCase();
  const target = needle.toLowerCase();
  let from = 0;
  for (let at = lower.indexOf(target); at >= 0; at = lower.indexOf(target, from)) {
    if (at > from) out.push({ kind: 'text', text: text.slice(from, at) });
    out.push({ kind: 'mark', text: text.slice(at, at + needle.length) });
    from = at + needle.length;
  }
  if (from < text.length) out.push({ kind: 'text', text: text.slice(from) });
  return out;
}

function linkSegments(text: string, keyword: string | undefined): TextSegment[] {
  const out: TextSegment[] = [];
  let from = 0;
  for (const match of text.matchAll(LINK_PATTERN)) {
    const at = match.index;
    const [found, web, submit] = match;
    out.push(...markKeyword(text.slice(from, at), keyword));
    const href = web ? safeLinkUrl(web) : submit ? null : safeLinkUrl(`mailto:${found}`);
    if (submit) out.push({ kind: 'submit', text: found, value: found });
    else if (href) out.push({ kind: 'link', text: found, href });
    else out.push(...markKeyword(found, keyword));
    from = at + found.length;
  }
  out.push(...markKeyword(text.slice(from), keyword));
  return out;
}

/**
 * A plain text as segments: http, https and "submit" addresses and e-mail addresses become links,
 * mention tokens are emphasised (shown with the name `nameOf` gives), keywords are marked.
 */
export function textSegments(
  text: string,
  options: {
    mentions?: readonly Mention[];
    nameOf?: (memberId: string) => string | undefined;
    keyword?: string;
  } = {},
): TextSegment[] {
  const tokens = [...new Set((options.mentions ?? []).map((m) => m.tokenText))].filter(Boolean);
  if (tokens.length === 0) return linkSegments(text, options.keyword);
  const byToken = new Map((options.mentions ?? []).map((m) => [m.tokenText, m]));
  const pattern = new RegExp(
    tokens
      .sort((a, b) => b.length - a.length)
      .map((t) => t.replace(/[.*+?^${}()|[\]\\]/g, '\\$&'))
      .join('|'),
    'g',
  );
  const out: TextSegment[] = [];
  let from = 0;
  for (const match of text.matchAll(pattern)) {
    out.push(...linkSegments(text.slice(from, match.index), options.keyword));
    const mention = byToken.get(match[0]);
    const name =
      mention?.target.kind === 'member' ? options.nameOf?.(mention.target.memberId) : undefined;
    out.push({ kind: 'mention', text: name ? `@${name}` : match[0] });
    from = match.index + match[0].length;
  }
  out.push(...linkSegments(text.slice(from), options.keyword));
  return out;
}
