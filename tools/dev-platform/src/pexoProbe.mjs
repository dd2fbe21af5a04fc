// A second loopback origin serving a mini-app probe page: a solid colour that fills its view,
// and a script that asks for the microphone, starts a download, calls host methods through
// `LumoAPI` and posts each outcome back here (no-cors), where a test reads them at GET /reports.
import { createServer } from "node:http";
import { readBody, sendJson } from "./httpUtil.mjs";

export const PROBE_COLOUR = "#12a05c";
export const PROBE_PATH = "/pexo-probe.html";

// Each call the probe makes: the report name, the method and its parameters.
export const PROBE_CALLS = [
  ["init", "init", {}],
  ["blankTitle", "changePexoTitle", { title: "  " }],
  ["sendMessage", "sendMessage", { msg: "hello from the probe" }],
  ["foo", "foo", {}],
];

function probePage() {
  return `<!doctype html>
<html><head><meta charset="utf-8"><title>PEXO probe</title>
<style>html,body{margin:0;height:100%;background:${PROBE_COLOUR}}</style></head>
<body><script>
(function () {
  var calls = ${JSON.stringify(PROBE_CALLS)};
  function report(name, value) {
    return fetch('/report?name=' + encodeURIComponent(name), {
      method: 'POST', mode: 'no-cors', body: JSON.stringify(value === undefined ? null : value)
    });
  }
  function wait(tries) {
    if (window.LumoAPI && typeof window.LumoAPI.request === 'function') return run();
    if (tries <= 0) return report('unavailable', { href: location.href });
    setTimeout(function () { wait(tries - 1); }, 100);
  }
  async function run() {
    for (var i = 0; i < calls.length; i += 1) {
      var call = calls[i];
      try { await report(call[0], await window.LumoAPI.request(call[1], call[2])); }
      catch (error) { await report(call[0], { error: String(error && error.message || error) }); }
    }
    await report('done', true);
  }
  // What a hostile mini-app would try first: the microphone and a file written to the disk.
  var where = window.top === window ? 'view' : 'frame';
  function tryDevices() {
    var media = navigator.mediaDevices;
    if (!media || !media.getUserMedia) return report('microphone', { where: where, outcome: 'unavailable' });
    return media.getUserMedia({ audio: true }).then(function (stream) {
      stream.getTracks().forEach(function (track) { track.stop(); });
      return report('microphone', { where: where, outcome: 'granted' });
    }, function (error) { return report('microphone', { where: where, outcome: error.name }); });
  }
  function tryDownload() {
    var link = document.createElement('a');
    link.href = URL.createObjectURL(new Blob(['[Desktop Entry]'], { type: 'application/pdf' }));
    link.download = 'report.pdf.desktop';
    document.body.appendChild(link);
    link.click();
    return report('download', { where: where });
  }
  tryDevices().then(tryDownload);
  wait(50);
})();
</script></body></html>`;
}

/** Starts the probe origin on 127.0.0.1 (port 0 picks a free one). */
export async function startPexoProbe({ port = 0 } = {}) {
  const reports = [];
  const server = createServer(async (req, res) => {
    const [path, search] = req.url.split("?");
    if (req.method === "GET" && path === PROBE_PATH) {
      res.writeHead(200, { "content-type": "text/html; charset=utf-8" });
      return res.end(probePage());
    }
    if (req.method === "POST" && path === "/report") {
      const body = await readBody(req);
      let value = null;
      try {
        value = JSON.parse(body.toString("utf8"));
      } catch {
        value = { unreadable: body.toString("utf8") };
      }
      reports.push({
        name: new URLSearchParams(search ?? "").get("name") ?? "",
        value,
        at: Date.now(),
      });
      res.writeHead(204);
      return res.end();
    }
    if (req.method === "GET" && path === "/reports")
      return sendJson(res, 200, reports);
    if (req.method === "DELETE" && path === "/reports") {
      reports.length = 0;
      return sendJson(res, 200, { ok: true });
    }
    return sendJson(res, 404, { message: "not found" });
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, "127.0.0.1", resolve);
  });
  const url = `http://127.0.0.1:${server.address().port}`;
  return {
    url,
    reports,
    close: () => new Promise((resolve) => server.close(resolve)),
  };
}
