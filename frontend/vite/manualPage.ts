// The user manual is written once, in Markdown (public/manual/document.md, shipped as it is, with
// its slide images under public/manual/assets/). This plugin ships it a second time as a page,
// manual/document.html, rendered from that file when the front end is built (and on request by
// the development server): the application's colours and type, no script of its own, the images
// beside it.
import { readFileSync } from 'node:fs';
import { Marked } from 'marked';
import type { Plugin } from 'vite';

export const MANUAL_PAGE = 'manual/document.html';

// Drawn as the application is: slate text on white, the brand blue for links and the headings'
// rule, rounded bordered slides.
const PAGE_STYLE = `
  :root { color-scheme: light; }
  body {
    margin: 0; background: #f8fafc; color: #1e293b;
    font: 15px/1.7 ui-sans-serif, system-ui, sans-serif, "Noto Sans CJK TC";
  }
  main { box-sizing: border-box; max-width: 52rem; margin: 0 auto; padding: 2rem 1.5rem 4rem; }
  h1 { font-size: 1.6rem; margin: 0 0 1rem; }
  h2 { font-size: 1.2rem; margin: 2.5rem 0 0.75rem; padding-bottom: 0.25rem; border-bottom: 2px solid #009fe8; }
  h3 { font-size: 1rem; margin: 1.5rem 0 0.5rem; }
  a { color: #0369a1; }
  code { background: #e2e8f0; border-radius: 4px; padding: 0 0.3em; font-size: 0.9em; }
  img { display: block; max-width: 100%; height: auto; margin: 0.75rem 0; border: 1px solid #e2e8f0;
        border-radius: 8px; box-shadow: 0 1px 2px rgb(0 0 0 / 0.05); background: #fff; }
  blockquote { margin: 1rem 0; padding: 0.5rem 1rem; border-left: 4px solid #009fe8; background: #f0f9ff; }
  blockquote p { margin: 0.25rem 0; }
  table { border-collapse: collapse; margin: 0.75rem 0; }
  th, td { border: 1px solid #e2e8f0; padding: 0.3rem 0.6rem; text-align: left; }
  th { background: #f1f5f9; }
`;

const escapeHtml = (text: string) =>
  text.replace(/[&<>"]/g, (c) => ({ '&': '&amp;', '<': '&lt;', '>': '&gt;', '"': '&quot;' })[c]!);

/** The page's title: the text of the document's first level-one heading. */
export function manualTitle(markdown: string): string {
  return /^#\s+(.+?)\s*#*\s*$/m.exec(markdown)?.[1] ?? '';
}

/** The manual page for `markdown`. Raw HTML in the source is shown as text, never run. */
export function manualHtml(markdown: string): string {
  const marked = new Marked({ gfm: true, async: false });
  marked.use({ renderer: { html: ({ text }) => escapeHtml(text) } });
  const body = marked.parse(markdown) as string;
  return `<!doctype html>
<html lang="zh-TW">
  <head>
    <meta charset="UTF-8" />
    <meta name="viewport" content="width=device-width, initial-scale=1.0" />
    <title>${escapeHtml(manualTitle(markdown))}</title>
    <link rel="icon" type="image/png" href="../favicon.png" />
    <style>${PAGE_STYLE}</style>
  </head>
  <body>
    <main>
${body}    </main>
  </body>
</html>
`;
}

/** Emits the page rendered from `source` (the Markdown file) into the build's output. */
export function manualPage(source: string): Plugin {
  const render = () => manualHtml(readFileSync(source, 'utf8'));
  return {
    name: 'lumo-manual-page',
    buildStart() {
      this.addWatchFile(source);
    },
    generateBundle() {
      this.emitFile({ type: 'asset', fileName: MANUAL_PAGE, source: render() });
    },
    configureServer(server) {
      server.middlewares.use(`/${MANUAL_PAGE}`, (_request, response) => {
        response.setHeader('Content-Type', 'text/html; charset=utf-8');
        response.end(render());
      });
    },
  };
}
