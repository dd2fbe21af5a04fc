// A 100 MiB video sent from a chat window of the real application: picked in the system file
// dialog (read through `read_media_file_for_upload`), put in the tray and sent, timed from the
// tray's send to the dev platform holding the whole upload. The memory is the main window's web
// process's, the one that reads and uploads the file (the floating widget's has no part in it):
// its size before the pick (rss_idle) and after the read (rss_before), its peak over the read
// and the upload (rss_path_peak) and over the upload alone (rss_peak), the peaks read from the
// kernel's high-water mark, so no short peak falls between two samples. All web processes
// together, sampled every 100 ms, for comparison: all_idle, all_path_peak. The floor: curl
// uploading the same file to the same multipart endpoint with the same session. Prints "RESULT
// app ms=<ms> rss_peak=<KiB> ... bytes=<n>" and "RESULT curl ms=<ms>", or "RESULT failed <why>".
//   node video_upload.mjs <LumoDesktop> <repository root>
import { execFileSync } from 'node:child_process';
import { closeSync, ftruncateSync, mkdtempSync, openSync, rmSync, statSync, writeSync } from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import { failed, result, signedInApp, stopSession, webProcessesOf, webProcessRssKib, resetPeakRss, driverOf } from '../chat/bench_app.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
const ROOM = 'room-demo-members';
const SIZE = 100 * 1024 * 1024;

/** A 2 s clip followed by a top-level "free" box up to `size` bytes: still a valid MP4. */
function videoOf(file, size) {
  execFileSync('ffmpeg', ['-y', '-loglevel', 'error', '-f', 'lavfi', '-i', 'testsrc=size=320x240:rate=15:duration=2', '-pix_fmt', 'yuv420p', '-c:v', 'libx264', '-movflags', '+faststart', file]);
  const clip = statSync(file).size;
  const box = Buffer.alloc(8);
  box.writeUInt32BE(size - clip, 0);
  box.write('free', 4, 'latin1');
  const fd = openSync(file, 'r+');
  writeSync(fd, box, 0, 8, clip);
  closeSync(fd);
  // the box's body: zero bytes to the full size
  const grow = openSync(file, 'r+');
  ftruncateSync(grow, size);
  closeSync(grow);
}

let session;
const work = mkdtempSync(path.join(os.tmpdir(), 'lumo-bench-upload-'));
try {
  const video = path.join(work, 'large-clip.mp4');
  videoOf(video, SIZE);
  session = await signedInApp(appBinary, repoRoot);
  const { app, control, waitFor } = session;
  const { openRoomFromList, pickMediaInSystemDialog } = await driverOf(repoRoot);
  const windowScript = `document.querySelector('[data-testid="chat-window"][data-room-id="${ROOM}"]')`;
  await openRoomFromList(app, ROOM);
  await waitFor(() => app.driver.execute(`return !!${windowScript}?.querySelector('[data-testid="composer"]');`), 'the room window', 300);
  const [main] = await webProcessesOf(app, repoRoot);
  if (!main) throw new Error('no web process');
  const mainNow = async () => {
    const found = (await webProcessesOf(app, repoRoot)).find((process) => process.pid === main.pid);
    if (!found) throw new Error('the main window\'s web process went away');
    return found;
  };
  // all web processes over the whole path, from before the pick to the upload held by the platform
  const allIdle = await webProcessRssKib(app, repoRoot);
  let allPeak = allIdle;
  const sampler = setInterval(async () => {
    allPeak = Math.max(allPeak, await webProcessRssKib(app, repoRoot));
  }, 100);
  const rssIdle = (await mainNow()).rssKib;
  resetPeakRss(main.pid);
  await pickMediaInSystemDialog(app, windowScript, video);
  await waitFor(() => app.driver.execute(`return ${windowScript}.querySelectorAll('[data-testid="tray-item"]').length === 1;`), 'the clip in the tray', 1200);
  const afterRead = await mainNow();
  const readPeak = afterRead.peakKib;
  resetPeakRss(main.pid);
  const start = performance.now();
  await app.driver.execute(`
    [...${windowScript}.querySelectorAll('[data-testid="media-tray"] button')].find((b) => b.textContent.trim() === '發送').click();`);
  const upload = await waitFor(async () => (await control('uploads')).find((entry) => entry.fileName === 'large-clip.mp4') ?? null, 'the upload', 6000);
  const appMs = performance.now() - start;
  const sendPeak = (await mainNow()).peakKib;
  clearInterval(sampler);
  allPeak = Math.max(allPeak, await webProcessRssKib(app, repoRoot));
  result('app', {
    ms: appMs,
    rss_peak: sendPeak,
    rss_before: afterRead.rssKib,
    rss_idle: rssIdle,
    rss_path_peak: Math.max(readPeak, sendPeak),
    all_idle: allIdle,
    all_path_peak: allPeak,
    bytes: upload.size,
  });

  // the floor: curl with the application's own session token
  const seen = (await control('requests')).filter((entry) => entry.kind === 'rest' && (entry.headers?.authorization || entry.headers?.satoken)).at(-1);
  if (!seen) throw new Error('no session token seen');
  const auth = seen.headers.authorization ? `authorization: ${seen.headers.authorization}` : `satoken: ${seen.headers.satoken}`;
  const curlStart = performance.now();
  execFileSync('curl', ['-sS', '-f', '-o', '/dev/null', '-H', auth, '-F', `file=@${video};type=video/mp4`, '-F', 'messageType=Video', `${session.platform.base}/base/attachment/v2/message/upload`]);
  result('curl', { ms: performance.now() - curlStart });
} catch (error) {
  failed(error);
} finally {
  await stopSession(session, repoRoot);
  rmSync(work, { recursive: true, force: true });
  process.exit(0);
}
