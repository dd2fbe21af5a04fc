import { readFileSync, readdirSync } from 'node:fs';
import path from 'node:path';
import { describe, expect, it } from 'vitest';
import { manualHtml, manualTitle } from '../vite/manualPage';

const manualDir = path.resolve(__dirname, '../public/manual');
const markdown = readFileSync(path.join(manualDir, 'document.md'), 'utf8');
const page = new DOMParser().parseFromString(manualHtml(markdown), 'text/html');

describe('the user manual', () => {
  it('is a page of its own titled by its first heading, without scripts', () => {
    expect(page.documentElement.lang).toBe('zh-TW');
    expect(page.title).toBe('LumoDesktop 使用說明');
    expect(page.querySelector('h1')?.textContent).toBe(page.title);
    expect(page.querySelectorAll('script')).toHaveLength(0);
  });

  it('explains signing in, serving, handing over, searching, calling and screenshots', () => {
    const sections = [...page.querySelectorAll('h2')].map((h) => h.textContent);
    for (const topic of ['登入', '服務客戶', '換手', '搜尋', '通話', '截圖', '使用說明']) {
      expect(sections.some((title) => title?.includes(topic))).toBe(true);
    }
  });

  it('shows every slide under assets/ once, each a PNG file there, and no other', () => {
    const shown = [...page.querySelectorAll('img')].map((img) => img.getAttribute('src'));
    expect(shown.length).toBeGreaterThan(0);
    for (const img of page.querySelectorAll('img')) expect(img.getAttribute('alt')).not.toBe('');
    expect(new Set(shown).size).toBe(shown.length);
    const files = readdirSync(path.join(manualDir, 'assets')).map((file) => `assets/${file}`);
    expect([...shown].sort()).toEqual([...files].sort());
    for (const file of files) {
      expect(readFileSync(path.join(manualDir, file)).subarray(0, 8)).toEqual(
        Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      );
    }
  });

  it.each([
    ['# 標題\n\n<script>alert(1)</script>\n', 'script'],
    ['# 標題\n\n段落 <img src=x onerror="alert(1)"> 文字\n', 'img'],
  ])('shows raw markup of the source as text: %j', (source, element) => {
    const rendered = new DOMParser().parseFromString(manualHtml(source), 'text/html');
    expect(rendered.querySelectorAll(element)).toHaveLength(0);
    expect(rendered.body.textContent).toContain(`<${element}`);
  });

  it('takes its title from the first level-one heading', () => {
    expect(manualTitle('intro\n\n## 二\n\n# 一 #\n\n# 三')).toBe('一');
    expect(manualTitle('## 只有二級')).toBe('');
  });
});
