// A room of 1,000 pictures in the real application: the demo secretary signed in, the dev
// platform's picture room (1,000 distinct 320 × 240 PNGs, each its own thumbnail) opened from the
// list until every picture bubble in the list's view has painted its thumbnail; then the list is
// scrolled up 400 px a frame to the first picture (older pages loading on the way) and back.
// The floor, in the same web view: a bare column of <img> elements of the same files (their
// direct addresses), laid over the list at the bubbles' size, timed to its first screen and
// scrolled the same way. Prints "RESULT images first=<ms> p95=<ms> ..." and "RESULT bare ...",
// or "RESULT failed <why>".
//   node chat_images.mjs <LumoDesktop> <repository root>
import { PAINTED_SCRIPT, failed, inPage, result, scrollFrames, signedInApp, stopSession, webProcessRssKib, p95, LONG_FRAME_MS } from './bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);

const ROOM = 'room-svc-media-images';
const PICTURES = 1000;
const STEP_PX = 400;

// Resolves with the page's clock on the frame after every <img> of `selector` that stands in
// `view` has a decoded picture.
const FIRST_SCREEN_SCRIPT = `
  const firstScreen = (view, selector, least) =>
    new Promise((resolve) => {
      const check = () => {
        const box = view.getBoundingClientRect();
        const shown = [...view.querySelectorAll(selector)].filter((image) => {
          const r = image.getBoundingClientRect();
          return r.bottom > box.top && r.top < box.bottom;
        });
        if (shown.length >= least && shown.every((image) => image.complete && image.naturalWidth > 0))
          requestAnimationFrame(() => resolve(performance.now()));
        else requestAnimationFrame(check);
      };
      check();
    });`;

const wayResult = (name, first, frames, rssKib) =>
  result(name, { first, p95: p95(frames), long: frames.filter((ms) => ms > LONG_FRAME_MS).length, frames: frames.length, rss: rssKib });

let session;
try {
  let seeded;
  session = await signedInApp(appBinary, repoRoot, async (control) => {
    seeded = await control('media/room', 'POST', { images: PICTURES });
  });
  if (!seeded?.rooms?.includes(ROOM)) throw new Error('the platform seeded no picture room');
  const { app, waitFor } = session;
  const rss = () => webProcessRssKib(app, repoRoot);
  await waitFor(
    () => app.driver.execute(`return !!document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]');`),
    'the picture room row',
    600,
  );
  const listSelector = `[data-testid="chat-window"][data-room-id="${ROOM}"] [data-testid="message-list"]`;
  const before = await rss();
  const first = await inPage(
    app,
    waitFor,
    `${PAINTED_SCRIPT}${FIRST_SCREEN_SCRIPT}
     const start = performance.now();
     document.querySelector('[data-testid="room-list"] [data-room-id="${ROOM}"]').click();
     await painted('${listSelector} [data-row-id="${ROOM}-msg-${PICTURES}"] img');
     const end = await firstScreen(document.querySelector('${listSelector}'), '[data-testid="image-bubble"] img', 2);
     return end - start;`,
    [],
    'the first screen of thumbnails',
  );
  const frames = await scrollFrames(app, waitFor, listSelector, `${ROOM}-msg-1`, STEP_PX);
  wayResult('images', first, frames, (await rss()) - before);

  // the floor: the same files as bare <img> elements in one column, at the bubbles' size
  const files = seeded.pictures;
  const bareBefore = await rss();
  const bareFirst = await inPage(
    app,
    waitFor,
    `${FIRST_SCREEN_SCRIPT}
     const [urls] = arguments;
     const list = document.querySelector('${listSelector}');
     const box = list.getBoundingClientRect();
     const bubble = list.querySelector('[data-testid="image-bubble"]').getBoundingClientRect();
     const start = performance.now();
     const bare = document.createElement('div');
     bare.id = 'bare-images';
     Object.assign(bare.style, { position: 'fixed', left: box.left + 'px', top: box.top + 'px', width: box.width + 'px', height: box.height + 'px', overflowY: 'auto', background: 'white', zIndex: 1000 });
     for (const url of urls) {
       const image = document.createElement('img');
       image.src = url;
       Object.assign(image.style, { display: 'block', width: bubble.width + 'px', height: bubble.height + 'px', margin: '8px', objectFit: 'cover' });
       bare.appendChild(image);
     }
     document.body.appendChild(bare);
     bare.scrollTop = bare.scrollHeight;
     const end = await firstScreen(bare, 'img', 2);
     return end - start;`,
    [files],
    'the bare first screen',
  );
  const bareFrames = await scrollFrames(app, waitFor, '#bare-images', null, STEP_PX);
  wayResult('bare', bareFirst, bareFrames, (await rss()) - bareBefore);
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  process.exit(0);
}
