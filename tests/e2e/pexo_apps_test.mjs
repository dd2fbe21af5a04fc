// Mini-apps in the real shell against the dev platform: the demo owner opens "應用列表" and the
// probe of the second loopback origin; its child web view sits at the content pane's rectangle,
// its colour fills that rectangle in the X11 pixels of "main", its host answers reach the probe,
// the bundled customer card initialises on its own origin without the page's commands, the
// tenant panel hides the probe, and page dialogs opened over it (an invite link's, the quick
// settings) are the pixels on top until they close. Second launches bring a chat link and an
// invite link, whose confirmed dialog joins a team the owner was not in.
//   node pexo_apps_test.mjs <LumoDesktop> <repository root> <png dir>
import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { existsSync, readdirSync, readFileSync } from "node:fs";
import path from "node:path";
import { after, before, it } from "node:test";

import {
  captureWindow,
  LumoApp,
  startDevPlatform,
  startTonePulse,
  visibleWindow,
  waitFor,
} from "./app_driver.mjs";

const [appBinary, repoRoot, pngDir] = process.argv.slice(2);
assert.ok(
  appBinary && repoRoot && pngDir,
  "usage: pexo_apps_test.mjs <LumoDesktop> <repository root> <png dir>",
);
const OWNER = "acc-demo-owner";
const LABEL = "pexo-child-pexo-probe";
const PROBE_COLOUR = [0x12, 0xa0, 0x5c];

let app;
let platform;
let probeUrl;
let xid;
let pulse;
const control = async (route, method = "GET", body) => {
  const response = await fetch(`${platform.base}/__control/${route}`, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return response.json();
};
const reports = async () => (await fetch(`${probeUrl}/reports`)).json();
const click = (script) => app.driver.execute(script);

before(async () => {
  platform = await startDevPlatform(repoRoot);
  probeUrl = (await control("pexo")).probeUrl;
  // A microphone the pages could hear, so that a refusal is the application's.
  pulse = startTonePulse();
  await pulse.waitReady();
  app = await LumoApp.start(appBinary, undefined, { PULSE_SERVER: pulse.server });
});
after(async () => {
  await app?.stop();
  platform?.stop();
  pulse?.stop();
});

it('signs the owner in and opens the probe from "應用列表"', async () => {
  const onceToken = await waitFor(async () => {
    const polls = (await control("requests")).filter(
      (entry) => entry.operationName === "LoginWithQRcode",
    );
    return polls.at(-1)?.variables?.request?.onceToken ?? null;
  }, "the QR login poll");
  await control("qr", "POST", { onceToken, accountId: OWNER, status: "Agree" });
  await waitFor(
    () =>
      click(
        `const b = document.querySelector('[data-nav="pexo-apps"]'); if (!b) return false; b.click(); return true;`,
      ),
    'the "應用列表" entry',
    30000,
  );
  assert.equal(
    await click(
      `return document.querySelector('[data-nav="pexo-apps"]').textContent;`,
    ),
    "應用列表",
  );
  await waitFor(
    () =>
      click(
        `const b = document.querySelector('[data-pexo-id="pexo-probe"]'); if (!b) return false; b.click(); return true;`,
      ),
    "the probe row",
  );
});

it("places the child web view at the content pane", async () => {
  const labels = await waitFor(async () => {
    const all = await app.value("plugin:webview|get_all_webviews");
    return all.some((view) => view.label === LABEL) ? all : null;
  }, "the probe child web view");
  assert.ok(
    labels
      .find((view) => view.label === LABEL)
      .url.startsWith(
        `${probeUrl}/pexo-probe.html?locale=zh-TW&__lumo_pexo_bridge=1`,
      ),
  );
  const pane = await click(
    `const r = document.querySelector('[data-pexo-child="${LABEL}"]').getBoundingClientRect();
     return { x: r.x, y: r.y, width: r.width, height: r.height, scale: window.devicePixelRatio };`,
  );
  const placed = await waitFor(async () => {
    const position = await app.value("plugin:webview|webview_position", {
      label: LABEL,
    });
    const size = await app.value("plugin:webview|webview_size", {
      label: LABEL,
    });
    const near = (a, b) => Math.abs(a - b) <= 1;
    const ok =
      near(position.x, pane.x * pane.scale) &&
      near(position.y, pane.y * pane.scale) &&
      near(size.width, pane.width * pane.scale) &&
      near(size.height, pane.height * pane.scale);
    return ok ? { position, size } : null;
  }, "the child at the pane rectangle");
  xid = await waitFor(async () => {
    const { execFileSync } = await import("node:child_process");
    try {
      return (
        execFileSync("xdotool", ["search", "--onlyvisible", "--name", "Lumo"], {
          encoding: "utf8",
        })
          .trim()
          .split("\n")[0] || null
      );
    } catch {
      return null;
    }
  }, 'the X11 window of "main"');
  const filled = await waitFor(() => {
    const image = captureWindow(xid, path.join(pngDir, "pexo-probe.png"));
    let inside = 0;
    const { x, y } = placed.position;
    const { width, height } = placed.size;
    for (let row = y + 2; row < y + height - 2; row += 7) {
      for (let col = x + 2; col < x + width - 2; col += 7) {
        const i = (row * image.width + col) * 3;
        const same = PROBE_COLOUR.every(
          (value, k) => Math.abs(image.rgb[i + k] - value) <= 6,
        );
        if (same) inside += 1;
      }
    }
    const samples = Math.ceil((height - 4) / 7) * Math.ceil((width - 4) / 7);
    return inside / samples > 0.98 ? inside / samples : null;
  }, "the probe colour over the pane");
  assert.ok(filled > 0.98);
});

it("answers the probe through the host interface", async () => {
  const done = await waitFor(
    async () => {
      const list = await reports();
      return list.some((entry) => entry.name === "done") ? list : null;
    },
    "the probe reports",
    30000,
  );
  const byName = Object.fromEntries(
    done.map((entry) => [entry.name, entry.value]),
  );
  assert.equal(byName.init.code, "Pexo.OK");
  assert.equal(byName.init.pexoId, "pexo-probe");
  assert.equal(byName.init.data.accountId, OWNER);
  assert.equal(byName.init.info.openerScene, "AppList");
  assert.deepEqual(byName.blankTitle, {
    code: "Pexo.InvalidParams",
    msg: "title is required",
  });
  assert.deepEqual(byName.sendMessage, {
    code: "Pexo.DomainContextMismatch",
    msg: "sendMessage requires chat room context",
  });
  assert.deepEqual(byName.foo, {
    code: "Pexo.NotSupport",
    msg: "foo is not supported by current host",
  });
});

// The probe asks for the microphone and starts a download as soon as it loads: in its child web
// view it gets neither, and nothing is written to the disk.
it("gives a mini-app neither the microphone nor a silent download", async () => {
  const outcome = (name) =>
    waitFor(
      async () =>
        (await reports()).find((entry) => entry.name === name && entry.value?.where === "view")?.value ?? null,
      `the probe's ${name} report`,
    );
  assert.equal((await outcome("microphone")).outcome, "NotAllowedError");
  await outcome("download");
  const log = () => {
    const file = path.join(app.logDir, "app.log");
    return existsSync(file) ? readFileSync(file, "utf8") : "";
  };
  await waitFor(
    () => log().includes(`[download] event=refused webview=${LABEL} `) || null,
    "the refused download of the child",
  );
  assert.doesNotMatch(log(), /\[download\] event=asked/);
  const downloads = path.join(app.home, "Downloads");
  assert.deepEqual(existsSync(downloads) ? readdirSync(downloads, { recursive: true }) : [], []);
});

// The bundled demo page, listed with its relative address, runs on the bundled pages' own origin:
// it initialises through the bridge, and it can call neither an application command nor a
// framework command of the page it sits in.
const CARD_LABEL = "pexo-child-pexo-card-relative";
const CARD_URL = "lumo-pexo://localhost/pexo/customer-card.html?locale=zh-TW&__lumo_pexo_bridge=1";
const inChild = async (url, script) => {
  const main = await app.driver.windowHandle();
  const child = await waitFor(async () => {
    for (const handle of await app.driver.windowHandles()) {
      if (handle === main) continue;
      await app.driver.switchToWindow(handle);
      const href = await app.driver.execute("return location.href;");
      if (href === url) return handle;
    }
    await app.driver.switchToWindow(main);
    return null;
  }, `the web view of ${url}`);
  try {
    return await app.driver.executeAsync(script);
  } finally {
    await app.driver.switchToWindow(main);
    assert.notEqual(child, main);
  }
};

it("initialises the bundled customer card through the bridge on its own origin", async () => {
  await waitFor(
    () =>
      click(
        `const b = document.querySelector('[data-pexo-id="pexo-card-relative"]'); if (!b) return false; b.click(); return true;`,
      ),
    "the customer card row",
  );
  const card = await waitFor(async () => {
    const all = await app.value("plugin:webview|get_all_webviews");
    return all.find((view) => view.label === CARD_LABEL) ?? null;
  }, "the customer card child web view");
  assert.equal(card.url, CARD_URL);
  const shown = await inChild(
    CARD_URL,
    `const done = arguments[arguments.length - 1];
     const text = (id) => document.getElementById(id).textContent;
     const report = () =>
       done({
         status: text('status'),
         name: text('name'),
         token: text('field-token'),
         user: text('field-user'),
         raw: text('raw'),
         origin: location.protocol + '//' + location.host,
       });
     // The pill leaves "连接中..." once the host has answered the page's init.
     const watch = () => {
       const status = document.getElementById('status');
       if (status.textContent !== '连接中...') return report();
       new MutationObserver((_, observer) => {
         observer.disconnect();
         report();
       }).observe(status, { childList: true, characterData: true, subtree: true });
     };
     if (document.readyState === 'loading') document.addEventListener('DOMContentLoaded', watch);
     else watch();`,
  );
  assert.equal(shown.status, "Pexo 就绪");
  assert.equal(shown.origin, "lumo-pexo://localhost");
  assert.notEqual(shown.name, "加载中...");
  assert.match(shown.raw, /"openerScene": "AppList"/);
  assert.match(shown.raw, /"id": "pexo-card-relative"/);
  assert.match(shown.user, /（employee）$/);
  // The signed-in session's token is there, masked.
  assert.match(shown.token, /^已提供（\d+ 字符，已隐藏）$/);
  // And the card is drawn where the pane is: its text darkens pixels of the white pane.
  const position = await app.value("plugin:webview|webview_position", { label: CARD_LABEL });
  const size = await app.value("plugin:webview|webview_size", { label: CARD_LABEL });
  await waitFor(() => {
    const image = captureWindow(xid, path.join(pngDir, "pexo-customer-card.png"));
    let dark = 0;
    for (let row = position.y; row < position.y + Math.min(size.height, 300); row += 2) {
      for (let col = position.x; col < position.x + size.width; col += 2) {
        const i = (row * image.width + col) * 3;
        if (image.rgb[i] + image.rgb[i + 1] + image.rgb[i + 2] < 300) dark += 1;
      }
    }
    return dark > 200 || null;
  }, "the customer card drawn in the pane");
});

it("refuses the customer card every command of the page it sits in", async () => {
  const answers = await inChild(
    CARD_URL,
    `const done = arguments[arguments.length - 1];
     const call = (cmd, args) =>
       window.__LUMO_IPC__.invoke(cmd, args).then(
         (value) => ({ ok: true, value }),
         (error) => ({ ok: false, error: String(error && error.message || error) }),
       );
     Promise.all([
       call('get_desktop_device_info', {}),
       call('plugin:event|emit', { event: 'pexo-bridge-request', payload: {} }),
       call('plugin:pexo-bridge|respond', { requestKey: 'x', response: null }),
       call('plugin:pexo-bridge|request', {
         payload: { __lumoPexoBridge: true, type: 'request', callbackId: 'c1', method: 'getPexoConfig' },
       }),
     ]).then((results) => done({ results, storage: localStorage.length }));`,
  );
  const [appCommand, emit, respond, bridge] = answers.results;
  assert.deepEqual(appCommand, {
    ok: false,
    error: "Command get_desktop_device_info not allowed by ACL",
  });
  assert.equal(emit.ok, false);
  assert.match(emit.error, /not allowed/);
  assert.equal(respond.ok, false);
  assert.match(respond.error, /not allowed/);
  // The bridge is what the page has: its own request is answered by the host.
  assert.equal(bridge.ok, true);
  assert.equal(bridge.value.code, "Pexo.OK");
  // The application's stored session is not on this origin.
  assert.equal(answers.storage, 0);
  // Back to the probe for the next test.
  await click(`document.querySelector('[data-pexo-id="pexo-probe"]').click();`);
  await waitFor(async () => {
    const position = await app.value("plugin:webview|webview_position", { label: LABEL });
    return position.x > -20000 && position.y > -20000;
  }, "the probe shown again");
});

it("hides the child while the tenant panel is open", async () => {
  await click(`document.querySelector('[data-tenant-id]').click();`);
  await waitFor(async () => {
    const position = await app.value("plugin:webview|webview_position", {
      label: LABEL,
    });
    return position.x <= -20000 && position.y <= -20000;
  }, "the child parked off-screen");
});

// The share of samples (every 7th pixel) of `rect` in `image` within 6 of `colour` per channel.
function shareOf(image, rect, colour) {
  let inside = 0;
  let samples = 0;
  for (let row = rect.y + 2; row < rect.y + rect.height - 2; row += 7) {
    for (let col = rect.x + 2; col < rect.x + rect.width - 2; col += 7) {
      const i = (row * image.width + col) * 3;
      samples += 1;
      if (colour.every((value, k) => Math.abs(image.rgb[i + k] - value) <= 6)) inside += 1;
    }
  }
  return samples === 0 ? 0 : inside / samples;
}
const mainWindow = () =>
  waitFor(() => visibleWindow("Lumo"), 'the X11 window of "main"');
// The child's rectangle in the window's pixels, once it stands there (not parked off-screen).
const childRect = () =>
  waitFor(async () => {
    const position = await app.value("plugin:webview|webview_position", { label: LABEL });
    const size = await app.value("plugin:webview|webview_size", { label: LABEL });
    return position.x >= 0 && position.y >= 0 ? { ...position, ...size } : null;
  }, "the child web view on screen");
const probeShown = async (png) => {
  const rect = await childRect();
  const xid = await mainWindow();
  return waitFor(() => shareOf(captureWindow(xid, path.join(pngDir, png)), rect, PROBE_COLOUR) > 0.98, "the probe colour over the pane");
};
const pressKey = (key, modifiers = {}) =>
  click(
    `document.dispatchEvent(new KeyboardEvent("keydown", { key: ${JSON.stringify(key)}, bubbles: true, cancelable: true, ...${JSON.stringify(modifiers)} }));`,
  );
const WHITE = [0xff, 0xff, 0xff];

it("shows the child again once the tenant panel is closed", async () => {
  await pressKey("Escape");
  await probeShown("pexo-probe-back.png");
});

// A dialog of the page opened while the child web view shows: the dialog's own pixels are on top
// (its white card, none of the probe's colour), and the child is back once it closes.
for (const { name, title, open } of [
  {
    name: "the invitation dialog of an invite link",
    title: "檢測到團隊邀請碼",
    open: async () => {
      const second = spawn(appBinary, ["lumo-desktop://open/invite?code=NEWTEAM"], { env: app.env, stdio: "ignore" });
      assert.equal(await new Promise((resolve) => second.on("exit", resolve)), 0);
    },
  },
  {
    name: "the quick settings dialog",
    title: "快速設置",
    open: () =>
      click(
        `window.dispatchEvent(new KeyboardEvent("keydown", { key: ",", ctrlKey: true, bubbles: true, cancelable: true }));`,
      ),
  },
]) {
  it(`draws ${name} over the child web view`, async () => {
    const child = await childRect();
    await open();
    const dialog = await waitFor(
      () =>
        click(
          `const d = [...document.querySelectorAll('[role="dialog"]')].find((e) => e.textContent.includes(${JSON.stringify(title)}));
           if (!d) return null;
           const r = d.getBoundingClientRect(), s = window.devicePixelRatio;
           return { x: Math.round(r.x * s), y: Math.round(r.y * s), width: Math.round(r.width * s), height: Math.round(r.height * s) };`,
        ),
      `the dialog "${title}"`,
    );
    // the dialog lies over the child's rectangle, so only one of them can be seen there
    assert.ok(
      dialog.x < child.x + child.width && child.x < dialog.x + dialog.width && dialog.y < child.y + child.height && child.y < dialog.y + dialog.height,
      `dialog ${JSON.stringify(dialog)} beside the child ${JSON.stringify(child)}`,
    );
    const xid = await mainWindow();
    const png = `pexo-dialog-${name.replace(/\W+/g, "-")}.png`;
    await waitFor(() => {
      const image = captureWindow(xid, path.join(pngDir, png));
      return shareOf(image, dialog, PROBE_COLOUR) === 0 && shareOf(image, dialog, WHITE) > 0.5;
    }, `the dialog's pixels on top in ${png}`);
    await pressKey("Escape");
    await waitFor(async () => !(await click(`return !!document.querySelector('[role="dialog"]');`)), "the dialog closed");
    await probeShown(`${png.replace(/\.png$/, "")}-closed.png`);
  });
}

// A second launch hands its link to the running instance, which opens the room.
it("opens the room of a lumo:// link brought by a second launch", async () => {
  const second = spawn(
    appBinary,
    ["lumo://open/chat?room_id=room-svc-active-02"],
    { env: app.env, stdio: "ignore" },
  );
  const status = await new Promise((resolve) => second.on("exit", resolve));
  assert.equal(status, 0);
  await waitFor(
    async () =>
      /chatRoomId=room-svc-active-02/.test(
        await app.driver.execute("return location.hash;"),
      ),
    "the room of the link",
  );
});

// An invite link brought by a second launch: its dialog names the code and the team, nothing is
// verified before the confirm, and the confirm joins the new team and switches to it.
it("joins the team of a lumo-desktop:// invite link after its confirm", async () => {
  const TEAM = "Lumo 新進團隊";
  const verifications = async () =>
    (await control("requests")).filter(
      (entry) => entry.operationName === "VerifyInvitationCode",
    );
  assert.equal((await verifications()).length, 0);
  const second = spawn(
    appBinary,
    [`lumo-desktop://open/invite?code=NEWTEAM&name=${encodeURIComponent(TEAM)}`],
    { env: app.env, stdio: "ignore" },
  );
  const status = await new Promise((resolve) => second.on("exit", resolve));
  assert.equal(status, 0);
  // The team name a link carries is not shown: only the server could vouch for it.
  const text = "檢測到團隊邀請碼：NEWTEAM，是否加入該團隊？";
  await waitFor(
    () => click(`return document.body.innerText.includes(${JSON.stringify(text)});`),
    "the invitation dialog",
  );
  assert.equal((await verifications()).length, 0, "verified before the confirm");
  const joinedAt = Date.now();
  await waitFor(
    () =>
      click(
        `const b = [...document.querySelectorAll('[role="dialog"] button')].find((e) => e.textContent === '確定加入'); if (!b) return false; b.click(); return true;`,
      ),
    "the confirm button",
  );
  await waitFor(
    async () => (await verifications()).at(-1)?.variables?.request?.code === "NEWTEAM",
    "the VerifyInvitationCode request",
  );
  await waitFor(
    () => click(`return document.body.innerText.includes('成功加入團隊');`),
    'the "成功加入團隊" toast',
  );
  await waitFor(
    async () =>
      (await control("requests")).some(
        (entry) => entry.at >= joinedAt && entry.headers?.["x-tenant-id"] === "tenant-invite",
      ),
    "a request of the new tenant",
  );
});
