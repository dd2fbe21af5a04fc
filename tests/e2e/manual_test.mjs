// The pages opened by address in the real shell: the scheme handler answers the manual, its
// slides, the icon and the payment return pages with their types; the tenant panel's help entry
// shows the manual with every slide drawn; a payment return page draws its texts in a frame.
//   node manual_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { LumoApp, captureWhenPainted, signInByQr, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, pngDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && pngDir, 'usage: manual_test.mjs <LumoDesktop> <repository root> <png dir>');

const manualSource = readFileSync(path.join(repoRoot, 'frontend/public/manual/document.md'), 'utf8');
const slides = [...manualSource.matchAll(/!\[[^\]]*\]\(([^)\s]+)\)/g)].map((found) => `manual/${found[1]}`);

let platform;
let app;
const page = (script, args = []) => app.driver.execute(script, args);

before(async () => {
  platform = await startDevPlatform(repoRoot);
  app = await LumoApp.start(appBinary);
  await app.driver.request('POST', app.driver.session('/window/rect'), { width: 1280, height: 800 });
});
after(async () => {
  await app?.stop();
  await platform?.stop();
});

/** Status, type and the first characters of what the page's own fetch gets for `address`. */
const fetched = (address) =>
  app.driver.executeAsync(
    `const [address, done] = arguments;
     fetch(address).then(
       async (response) => done({ status: response.status, type: response.headers.get('content-type'), head: (await response.text()).slice(0, 4000) }),
       (error) => done({ status: 0, type: null, head: String(error) }));`,
    [address],
  );

it('answers the manual, its slides, the icon and the payment return pages with their types', async () => {
  assert.ok(slides.length > 0, 'the manual shows slides');
  const cases = [
    { address: 'manual/document.html', type: 'text/html', has: '<title>LumoDesktop 使用說明</title>' },
    { address: 'manual/document.md', type: 'text/markdown', has: '# LumoDesktop 使用說明' },
    { address: 'favicon.png', type: 'image/png', has: 'PNG' },
    { address: 'quota-payment/result?tenantId=tenant-demo&orderId=o-1', type: 'text/html', has: 'data-payment-outcome="result"' },
    { address: 'quota-payment/cancel?tenantId=tenant-demo&orderId=o-1', type: 'text/html', has: 'data-payment-outcome="cancel"' },
    ...slides.map((address) => ({ address, type: 'image/png', has: 'PNG' })),
  ];
  for (const { address, type, has } of cases) {
    const answer = await fetched(address);
    assert.equal(answer.status, 200, address);
    assert.equal(answer.type, type, address);
    assert.ok(answer.head.includes(has), `${address} holds ${has}`);
  }
});

it('draws a payment return page with its texts and the order in a frame of the application', async () => {
  for (const [outcome, title] of [
    ['result', '付款流程已完成'],
    ['cancel', '已取消付款'],
  ]) {
    await page(
      `const frame = document.createElement('iframe');
       frame.id = 'payment-return-check';
       frame.src = arguments[0];
       document.getElementById('payment-return-check')?.remove();
       document.body.append(frame);`,
      [`quota-payment/${outcome}?tenantId=tenant-demo&orderId=order-77`],
    );
    const text = await waitFor(
      () =>
        page(
          `const body = document.getElementById('payment-return-check')?.contentDocument?.body;
           const card = body?.querySelector('section[data-outcome="${outcome}"]');
           return card ? card.textContent : null;`,
        ),
      `the ${outcome} page drawn`,
    );
    assert.ok(text.includes(title), text);
    assert.ok(text.includes('訂單編號：order-77'), text);
  }
  await page(`document.getElementById('payment-return-check')?.remove();`);
});

it('opens the manual from the tenant panel’s help entry, every slide drawn', async () => {
  await signInByQr(app, platform.base, 'acc-demo-agent');
  await waitFor(() => page(`const button = document.querySelector('nav button[data-tenant-id]'); button?.click(); return !!button;`), 'the tenant button');
  await waitFor(
    () =>
      page(
        `const entry = [...document.querySelectorAll('[role="dialog"] button')].find((b) => b.textContent.trim() === '使用說明');
         entry?.click();
         return !!entry;`,
      ),
    'the help entry',
  );
  await waitFor(() => page('return location.hash === "#/manual";'), 'the manual route');
  const drawn = await waitFor(
    () =>
      page(
        `const doc = document.querySelector('iframe[data-testid="manual-document"]')?.contentDocument;
         // the frame's first document is the empty one it starts with
         if (!doc || !doc.location.pathname.endsWith('/manual/document.html') || doc.readyState !== 'complete') return null;
         const images = [...doc.images];
         if (!images.every((img) => img.complete && img.naturalWidth > 0)) return null;
         return { title: doc.querySelector('h1')?.textContent ?? null, images: images.map((img) => img.getAttribute('src')) };`,
      ),
    'the manual with its slides',
  );
  assert.equal(drawn.title, 'LumoDesktop 使用說明');
  assert.deepEqual(drawn.images, slides.map((slide) => slide.replace(/^manual\//, '')));
  assert.equal(await page(`return !!document.querySelector('[role="dialog"]');`), false, 'the panel closed');
  // for a person to look at, once drawn
  await captureWhenPainted(app, '^LumoDesktop$', path.join(pngDir, 'manual_help.png'));
});
