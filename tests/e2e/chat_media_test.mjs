// Chat media in the real shell against the dev platform's media room, as the demo secretary:
// thumbnails painted from the seeded pictures, the image viewer at full size, the PDF's page drawn
// in its preview, a Word preview without scripts or handlers, spreadsheets and text as tables and
// lines, files saved into ~/Downloads/LumoDesktop/attachments with the seeded bytes (a name that
// climbs folders saved inside it), and the room's filter panel.
//   node chat_media_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import {
  LumoApp,
  captureWindow,
  controlOf,
  openRoomFromList,
  signInByQr,
  startDevPlatform,
  visibleWindow,
  waitFor,
} from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: chat_media_test.mjs <LumoDesktop> <repository root>');
const SECRETARY = 'acc-demo-agent';
const ROOM = 'room-svc-media';
const fixture = (name) => readFileSync(path.join(repoRoot, 'tools/dev-platform/fixtures/media', name));

let app;
let platform;
let control;

before(async () => {
  platform = await startDevPlatform(repoRoot);
  control = controlOf(platform);
  await control('media/room', 'POST', {});
  app = await LumoApp.start(appBinary);
});
after(async () => {
  await app?.stop();
  platform?.stop();
});

const WINDOW = `document.querySelector('[data-testid="chat-window"][data-room-id="${ROOM}"]')`;
const attachments = () => path.join(app.home, 'Downloads/LumoDesktop/attachments');
const savedBytes = (name) => {
  const file = path.join(attachments(), name);
  return existsSync(file) ? readFileSync(file) : null;
};

// Clicks the file card whose full name is `name` (scrolled into view first).
const clickFile = (name) =>
  app.driver.execute(
    `const card = [...${WINDOW}.querySelectorAll('[data-testid="file-bubble"]')]
       .find((c) => c.querySelector('[title]')?.getAttribute('title') === arguments[0]);
     if (!card) return false;
     card.scrollIntoView({ block: 'center' });
     card.click();
     return true;`,
    [name],
  );

const closePreview = async () => {
  await app.driver.execute(`
    const dialog = document.querySelector('[data-testid="preview-dialog"]');
    [...dialog.querySelectorAll('button')].find((b) => b.textContent.includes('关闭预览')).click();`);
  await waitFor(() => app.driver.execute(`return !document.querySelector('[data-testid="preview-dialog"]');`), 'the preview closed');
};

const previewText = (testid) =>
  waitFor(
    () => app.driver.execute(`return document.querySelector('[data-testid="preview-dialog"] [data-testid="${testid}"]')?.textContent || null;`),
    `the ${testid} preview`,
    300,
  );

it('signs the secretary in and opens the media room', async () => {
  await signInByQr(app, platform.base, SECRETARY);
  await openRoomFromList(app, ROOM);
  await waitFor(() => app.driver.execute(`return !!${WINDOW}?.querySelector('[data-testid="file-bubble"]');`), 'the room window');
});

it('paints the pictures thumbnails: the seeded PNG at its thumbnail size, its red corner where it was', async () => {
  const painted = await waitFor(
    () =>
      app.driver.execute(`
        const image = ${WINDOW}.querySelector('[data-testid="image-bubble"] img');
        if (!image || !image.complete || image.naturalWidth === 0) return null;
        const canvas = document.createElement('canvas');
        canvas.width = image.naturalWidth;
        canvas.height = image.naturalHeight;
        const context = canvas.getContext('2d');
        context.drawImage(image, 0, 0);
        const at = (x, y) => [...context.getImageData(x, y, 1, 1).data.slice(0, 3)];
        return { width: image.naturalWidth, height: image.naturalHeight, corner: at(10, 10), opposite: at(canvas.width - 10, canvas.height - 10) };`),
    'the PNG thumbnail',
    300,
  );
  // the platform's thumbnail (300 × 200), not the 1200 × 800 original
  assert.deepEqual([painted.width, painted.height], [300, 200]);
  const near = (actual, expected) => actual.every((v, i) => Math.abs(v - expected[i]) <= 12);
  assert.ok(near(painted.corner, [0xef, 0x44, 0x44]), `the corner is ${painted.corner}`);
  assert.ok(near(painted.opposite, [0xf5, 0x9e, 0x0b]), `the far corner is ${painted.opposite}`);
});

it('opens the picture in the viewer at its full size', async () => {
  await app.driver.execute(`${WINDOW}.querySelector('[data-testid="image-bubble"]').click();`);
  const size = await waitFor(
    () =>
      app.driver.execute(`
        const image = document.querySelector('[data-testid="preview-dialog"] [data-testid="preview-image"]');
        // the thumbnail shows first; the original takes its place once loaded
        return image && image.complete && image.naturalWidth > 300 ? [image.naturalWidth, image.naturalHeight] : null;`),
    'the full picture in the viewer',
    300,
  );
  assert.deepEqual(size, [1200, 800]);
  await closePreview();
});

it('previews the Word document without scripts, handlers or script links, and saves its bytes', async () => {
  assert.equal(await clickFile('minutes.docx'), true);
  const text = await previewText('preview-document');
  assert.match(text, /會議紀錄/);
  assert.match(text, /點我查看/);
  assert.match(text, /報價/);
  const unsafe = await app.driver.execute(`
    const root = document.querySelector('[data-testid="preview-dialog"] [data-testid="preview-document"]');
    const nodes = [root, ...root.querySelectorAll('*')];
    return {
      scripts: root.querySelectorAll('script, iframe, object, embed').length,
      handlers: nodes.flatMap((n) => [...n.attributes].filter((a) => a.name.startsWith('on')).map((a) => a.name)),
      links: [...root.querySelectorAll('[href], [src]')].map((n) => n.getAttribute('href') ?? n.getAttribute('src')).filter((v) => /^\\s*javascript:/i.test(v)),
      cells: root.querySelectorAll('td').length,
    };`);
  assert.deepEqual({ ...unsafe, cells: undefined }, { scripts: 0, handlers: [], links: [], cells: undefined });
  assert.equal(unsafe.cells, 4);
  await waitFor(() => savedBytes('minutes.docx')?.equals(fixture('minutes.docx')), 'minutes.docx saved', 300);
  await closePreview();
});

it('previews both workbooks as tables and the text file as lines', async () => {
  for (const name of ['orders.xls', 'orders.xlsx']) {
    assert.equal(await clickFile(name), true);
    const table = await previewText('preview-sheet');
    for (const cell of ['品項', '紅茶', '35.5', '45.25']) assert.ok(table.includes(cell), `${name} shows ${cell}: ${table}`);
    await waitFor(() => savedBytes(name)?.equals(fixture(name)), `${name} saved`, 300);
    await closePreview();
  }
  assert.equal(await clickFile('notes.txt'), true);
  const lines = await previewText('preview-text');
  assert.match(lines, /第一行：出貨明細/);
  // markup in a text file stays text
  assert.match(lines, /<b>not bold<\/b>/);
  assert.equal(await app.driver.execute(`return document.querySelectorAll('[data-testid="preview-text"] b').length;`), 0);
  await closePreview();
});

// The share of a rectangle of the window's pixels that is near white, and of those that are near
// black: a page of the PDF drawn with its dark text.
function pageShares(image, rect) {
  let white = 0;
  let dark = 0;
  let all = 0;
  for (let y = Math.max(0, Math.round(rect.y)); y < Math.min(image.height, Math.round(rect.y + rect.height)); y += 1) {
    for (let x = Math.max(0, Math.round(rect.x)); x < Math.min(image.width, Math.round(rect.x + rect.width)); x += 1) {
      const i = (y * image.width + x) * 3;
      const [r, g, b] = [image.rgb[i], image.rgb[i + 1], image.rgb[i + 2]];
      all += 1;
      if (r > 245 && g > 245 && b > 245) white += 1;
      else if (r < 80 && g < 80 && b < 80) dark += 1;
    }
  }
  return { white: white / all, dark: dark / all };
}

it('shows the PDF\'s page in the preview, and saves it and the file named "../../escape.txt" inside the attachments folder with the seeded bytes', async () => {
  assert.equal(await clickFile('report.pdf'), true);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="preview-dialog"] [data-testid="preview-pdf"]');`),
    'the PDF frame',
    300,
  );
  // WebKit's PDF viewer draws the white page with its dark line "Quarterly report" in the frame
  const frame = await app.driver.execute(`const r = document.querySelector('[data-testid="preview-pdf"]').getBoundingClientRect();
    return { x: r.x, y: r.y, width: r.width, height: r.height };`);
  const xid = visibleWindow('^LumoDesktop$');
  assert.ok(xid, 'the main window is visible');
  const shot = path.join(app.home, 'pdf-preview.png');
  const shares = await waitFor(() => {
    const found = pageShares(captureWindow(xid, shot), frame);
    return found.white > 0.05 && found.dark > 0.0005 ? found : null;
  }, 'the PDF page drawn in its frame', 300);
  assert.ok(shares.white < 0.95, `the frame is not one white area: ${JSON.stringify(shares)}`);
  await waitFor(() => savedBytes('report.pdf')?.equals(fixture('report.pdf')), 'report.pdf saved', 300);
  await closePreview();

  assert.equal(await clickFile('../../escape.txt'), true);
  const safeName = await waitFor(
    () => readdirSync(attachments()).find((name) => name.endsWith('escape.txt')) ?? null,
    'the escaping file saved',
    300,
  );
  assert.equal(safeName, '_.._escape.txt');
  await waitFor(() => savedBytes(safeName)?.equals(fixture('escape.txt')), 'its bytes', 300);
  // nothing landed where the name pointed
  for (const climbed of ['Downloads/escape.txt', 'Downloads/LumoDesktop/escape.txt', 'escape.txt']) {
    assert.equal(existsSync(path.join(app.home, climbed)), false, climbed);
  }
  await closePreview();
  // the saved card says so and offers its folder
  const state = await waitFor(
    () =>
      app.driver.execute(
        `const card = [...${WINDOW}.querySelectorAll('[data-testid="file-bubble"]')].find((c) => c.querySelector('[title="../../escape.txt"]'));
         return card && card.textContent.includes('開啟下載位置') ? card.textContent : null;`,
      ),
    'the card of the saved file',
  );
  assert.match(state, /已下載/);
});

it('lists the room media in the filter panel by tab', async () => {
  await app.driver.execute(`${WINDOW}.querySelector('[data-testid="window-more"]').click();`);
  await waitFor(
    () =>
      app.driver.execute(`
        const item = [...document.querySelectorAll('[role="menuitem"]')].find((m) => m.textContent.trim() === '篩選');
        if (item) item.click();
        return !!item;`),
    'the filter menu item',
  );
  const panel = `${WINDOW}.querySelector('[data-testid="filter-panel"]')`;
  const tabItems = async (name, count) => {
    await app.driver.execute(
      `[...${panel}.querySelectorAll('[role="tab"]')].find((t) => t.textContent.trim() === arguments[0]).click();`,
      [name],
    );
    return waitFor(
      () =>
        app.driver.execute(
          `const items = [...${panel}.querySelectorAll('[data-testid="filter-item"]')].map((i) => i.textContent);
           return items.length === arguments[0] ? items : null;`,
          [count],
        ),
      `${count} items under ${name}`,
      300,
    );
  };
  await tabItems('照片', 2);
  await tabItems('影片', 1);
  const files = await tabItems('檔案', 6);
  for (const name of ['report.pdf', 'minutes.docx', 'orders.xls', 'notes.txt']) {
    assert.ok(files.some((text) => text.includes(name)), `${name} among ${files}`);
  }
  const links = await tabItems('連結', 2);
  assert.ok(links.some((text) => text.includes('https://docs.example.com/terms')), links.join(' | '));
});

it("keeps the header's mini-app actions beside the room's name when two windows share 1280 pixels", async () => {
  assert.equal(await app.driver.execute('return window.innerWidth;'), 1280);
  await openRoomFromList(app, 'room-svc-active-01');
  await waitFor(
    () => app.driver.execute(`return document.querySelectorAll('[data-testid="chat-window"]').length === 2;`),
    'two windows side by side',
  );
  // the media room's header once its icons are measured and laid out: the actions start where
  // the name ends, and none of them reaches left of the actions' own box
  let last = null;
  const layout = await waitFor(async () => {
    last = await app.driver.execute(`
        const header = ${WINDOW}.querySelector('[data-testid="chat-window-header"]');
        const title = header.querySelector('[data-testid="chat-window-title"]').getBoundingClientRect();
        const box = header.querySelector('[data-testid="pexo-header-actions"]');
        if (!box) return null;
        const area = box.getBoundingClientRect();
        const lefts = [...box.querySelectorAll('button')].map((b) => b.getBoundingClientRect().left);
        return { titleRight: title.right, titleWidth: title.width, boxLeft: area.left, firstLeft: Math.min(...lefts) };`);
    const clear = last && last.titleWidth > 0 && last.titleRight <= last.boxLeft + 0.5 && last.firstLeft >= last.boxLeft - 0.5;
    return clear ? last : null;
  }, 'the actions beside the name, none over it').catch((error) => {
    throw new Error(`${error.message}; last layout ${JSON.stringify(last)}`);
  });
  const shot = captureWindow(visibleWindow('^LumoDesktop$'), path.join(app.home, 'two-windows-header.png'));
  assert.ok(shot.width >= 1280 && layout.titleWidth > 0);
});
