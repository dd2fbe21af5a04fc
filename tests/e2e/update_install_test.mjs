// The desktop update end to end: a release on the dev platform, downloaded and handed to the
// installer helper from the main window; the stand-in pkexec (tests/services/fake_bin) installs
// it into a dpkg root inside the test's HOME.
//   node update_install_test.mjs <LumoDesktop> <repository root>
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { chmodSync, mkdirSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import { tmpdir } from 'node:os';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { appPids, freshHome, LumoApp, sleep, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot] = process.argv.slice(2);
assert.ok(appBinary && repoRoot, 'usage: update_install_test.mjs <LumoDesktop> <repository root>');

const fakeBin = path.join(repoRoot, 'tests/services/fake_bin');
const work = mkdtempSync(path.join(tmpdir(), 'lumo-e2e-update-'));
process.on('exit', () => rmSync(work, { recursive: true, force: true }));

function buildDeb() {
  const tree = path.join(work, 'tree');
  mkdirSync(path.join(tree, 'DEBIAN'), { recursive: true });
  mkdirSync(path.join(tree, 'usr/bin'), { recursive: true });
  writeFileSync(
    path.join(tree, 'DEBIAN/control'),
    'Package: lumo-desktop\nVersion: 5.1.17\nArchitecture: all\nMaintainer: Lumo <dev@lumo.test>\nDescription: desktop client\n',
  );
  writeFileSync(path.join(tree, 'usr/bin/lumo-desktop'), '#!/bin/sh\n');
  chmodSync(path.join(tree, 'usr/bin/lumo-desktop'), 0o755);
  const deb = path.join(work, 'lumo-desktop.deb');
  execFileSync('dpkg-deb', ['--root-owner-group', '--build', tree, deb], { stdio: 'ignore' });
  return readFileSync(deb);
}

let platform;
let deb;
let sha256;
let fileUrl;
before(async () => {
  deb = buildDeb();
  sha256 = createHash('sha256').update(deb).digest('hex');
  platform = await startDevPlatform(repoRoot);
  const posted = await fetch(`${platform.base}/__control/release`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      version: '5.1.17',
      upgradeKind: 'Force',
      fileName: 'LumoDesktop-5.1.17.deb',
      contentBase64: deb.toString('base64'),
    }),
  });
  const { fileId } = await posted.json();
  fileUrl = `${platform.base}/files/${fileId}`;
});
after(() => platform?.stop());

// The stand-in pkexec installs into <cache>/root, beside the cache's update folder.
function prepareRoot(home) {
  const root = path.join(home.home, '.cache/root');
  mkdirSync(path.join(root, 'var/lib/dpkg/updates'), { recursive: true });
  mkdirSync(path.join(root, 'var/lib/dpkg/info'), { recursive: true });
  writeFileSync(path.join(root, 'var/lib/dpkg/status'), '');
  return root;
}

const withFakes = { PATH: `${fakeBin}:${process.env.PATH}` };

it('downloads the release, ends the application and installs the package', async () => {
  const home = freshHome();
  const root = prepareRoot(home);
  const app = await LumoApp.start(appBinary, home, withFakes);
  // The application ends 600 ms after answering, which may be before the answer reaches this
  // test: what it did is read from its update log and the dpkg root instead.
  await app.driver.execute(
    `window.__LUMO__.invoke('download_and_open_update_installer', { url: arguments[0], version: '5.1.17', sha256: arguments[1] }).catch(() => {});`,
    [fileUrl, sha256],
  );
  // A loaded machine may take a while for the download, its check and the sanitizers' exit.
  for (let i = 0; i < 300 && appPids(appBinary, home.home).length; i += 1) await sleep(100);
  const updateLog = () => {
    try {
      return readFileSync(path.join(home.logDir, 'update-install.log'), 'utf8');
    } catch {
      return '(no update log)';
    }
  };
  assert.deepEqual(
    appPids(appBinary, home.home),
    [],
    `the application still runs after the installer started; its update log:\n${updateLog()}`,
  );
  await app.driver.stop().catch(() => undefined);

  const log = path.join(home.logDir, 'update-install.log');
  await waitFor(() => {
    try {
      return readFileSync(log, 'utf8').includes(' event=open-updated-app ');
    } catch {
      return false;
    }
  }, 'the helper to finish');
  const events = readFileSync(log, 'utf8')
    .trim()
    .split('\n')
    .map((line) => /event=(\S+)/.exec(line)[1]);
  assert.deepEqual(events, [
    'command-start',
    'download-start',
    'download-success',
    'installer-launch-scheduled',
    'auto-install-start',
    'auto-install-success',
    'open-updated-app',
  ]);
  // The address names no file: the package is named after the version.
  const packagePath = path.join(home.home, '.cache/com.lumo.desktop/update/LumoDesktop-5.1.17.deb');
  const scheduled = ` event=installer-launch-scheduled targetVersion="5.1.17" fileName="LumoDesktop-5.1.17.deb" path="${packagePath}"`;
  assert.ok(readFileSync(log, 'utf8').includes(scheduled), readFileSync(log, 'utf8'));
  const status = readFileSync(path.join(root, 'var/lib/dpkg/status'), 'utf8');
  assert.match(status, /Package: lumo-desktop\nStatus: install ok installed\n[\s\S]*Version: 5\.1\.17\n/);
  // The administrator's step is given the digest and the package; it installed a copy of its own.
  const argv = readFileSync(path.join(home.home, '.cache/pkexec-argv'), 'utf8');
  assert.ok(argv.startsWith('/bin/sh\n-c\n'), argv);
  assert.ok(argv.endsWith(`\nlumo-desktop-install\n${sha256}\n${packagePath}\n`), argv);
  const installedFrom = readFileSync(path.join(home.home, '.cache/installed-from'), 'utf8');
  assert.match(installedFrom, /^700 \S+ \S+\/package\.deb\n$/);
});

it('refuses a package without its digest and an address off the list, and keeps running', async () => {
  const home = freshHome();
  prepareRoot(home);
  const app = await LumoApp.start(appBinary, home, withFakes);
  try {
    // Without the version check's digest nothing is fetched.
    assert.deepEqual(await app.invoke('download_and_open_update_installer', { url: fileUrl, version: '5.1.17' }), {
      ok: false,
      error: '更新包缺少校验值（sha256），已拒绝安装',
    });
    const answer = await app.invoke('download_and_open_update_installer', {
      url: `http://downloads.lumo.test:${platform.port}/files/x/LumoDesktop-5.1.17.deb`,
      version: '5.1.17',
      sha256,
    });
    assert.deepEqual(answer, { ok: false, error: '更新地址不被允许：downloads.lumo.test/files/x/LumoDesktop-5.1.17.deb' });
    await sleep(1500);
    assert.equal(appPids(appBinary, home.home).length, 1);
    // One update at a time: while a download hangs, a second one is refused at once.
    const held = [];
    const slow = http.createServer((request, response) => held.push(response));
    await new Promise((resolve) => slow.listen(0, '127.0.0.1', resolve));
    try {
      const hanging = `http://127.0.0.1:${slow.address().port}/LumoDesktop-5.1.17.deb`;
      await app.driver.execute(
        `window.__LUMO__.invoke('download_and_open_update_installer', { url: arguments[0], version: '5.1.17', sha256: arguments[1] }).catch(() => {});`,
        [hanging, sha256],
      );
      await waitFor(() => held.length === 1, 'the download at the slow server');
      assert.deepEqual(await app.invoke('download_and_open_update_installer', { url: fileUrl, version: '5.1.17', sha256 }), {
        ok: false,
        error: '已有更新正在进行',
      });
    } finally {
      for (const response of held) response.destroy();
      slow.close();
    }

    // Nothing installed in the system's dpkg database: the running build itself.
    const installed = await app.value('get_installed_desktop_version');
    assert.equal(installed.appPath, path.resolve(appBinary));
    assert.equal(installed.fullVersion, '5.1.16-26102914');
  } finally {
    await app.stop();
  }
});
