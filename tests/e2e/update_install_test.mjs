// The desktop update end to end: releases on the dev platform, downloaded and handed to the
// installer helper from the main window; the stand-in pkexec (tests/services/fake_bin) installs
// them into a dpkg root inside the test's HOME. The releases are this tree's own package, packed
// as an older and a newer version (tests/packaging/update_packages.sh, a CTest fixture).
//   node update_install_test.mjs <LumoDesktop> <repository root> <packages dir>
// Exit status 77 (skipped) when dpkg-deb is not installed.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { createHash } from 'node:crypto';
import { mkdirSync, readdirSync, readFileSync, writeFileSync } from 'node:fs';
import http from 'node:http';
import path from 'node:path';
import { after, before, it } from 'node:test';

import { appPids, freshHome, LumoApp, sleep, startDevPlatform, waitFor } from './app_driver.mjs';

const [appBinary, repoRoot, packagesDir] = process.argv.slice(2);
assert.ok(appBinary && repoRoot && packagesDir, 'usage: update_install_test.mjs <LumoDesktop> <repository root> <packages dir>');

try {
  execFileSync('dpkg-deb', ['--version'], { stdio: 'ignore' });
} catch {
  console.log('dpkg-deb is not installed: the update cannot be checked');
  process.exit(77);
}

const fakeBin = path.join(repoRoot, 'tests/services/fake_bin');

// The packages of the fixture, oldest first: {version, bytes, sha256}.
function releases() {
  const found = readdirSync(packagesDir)
    .filter((name) => /^lumo-desktop_.+\.deb$/.test(name))
    .map((name) => {
      const file = path.join(packagesDir, name);
      const bytes = readFileSync(file);
      const version = execFileSync('dpkg-deb', ['--field', file, 'Version'], {
        encoding: 'utf8',
      }).trim();
      return {
        version,
        bytes,
        sha256: createHash('sha256').update(bytes).digest('hex'),
      };
    });
  found.sort((a, b) => {
    try {
      execFileSync('dpkg', ['--compare-versions', a.version, 'lt', b.version]);
      return -1;
    } catch {
      return 1;
    }
  });
  assert.equal(found.length, 2, `two packages in ${packagesDir}, an older and a newer one`);
  return found;
}

const [older, newer] = releases();
let platform;
before(async () => {
  platform = await startDevPlatform(repoRoot);
});
after(() => platform?.stop());

// The platform offers `release`; the address of its package, which names no file.
async function offer(release) {
  const posted = await fetch(`${platform.base}/__control/release`, {
    method: 'POST',
    headers: { 'content-type': 'application/json' },
    body: JSON.stringify({
      version: release.version,
      upgradeKind: 'Force',
      fileName: `LumoDesktop-${release.version}.deb`,
      contentBase64: release.bytes.toString('base64'),
      sha256: release.sha256,
    }),
  });
  const { fileId } = await posted.json();
  return `${platform.base}/files/${fileId}`;
}

// The stand-in pkexec installs into <cache>/root, beside the cache's update folder: an empty
// dpkg database there.
function prepareRoot(home) {
  const root = path.join(home.home, '.cache/root');
  mkdirSync(path.join(root, 'var/lib/dpkg/updates'), { recursive: true });
  mkdirSync(path.join(root, 'var/lib/dpkg/info'), { recursive: true });
  writeFileSync(path.join(root, 'var/lib/dpkg/status'), '');
  return root;
}

// One HOME for the steps that install, so that each finds what the one before installed.
const home = freshHome();
const root = prepareRoot(home);
const admin = path.join(root, 'var/lib/dpkg');
const updateLog = path.join(home.logDir, 'update-install.log');
const logText = () => {
  try {
    return readFileSync(updateLog, 'utf8');
  } catch {
    return '';
  }
};

const withFakes = { PATH: `${fakeBin}:${process.env.PATH}` };

// What the root's dpkg holds of lumo-desktop: "<status> <version>", or null.
function installed() {
  try {
    return execFileSync('dpkg-query', [`--admindir=${admin}`, '-W', '-f=${Status} ${Version}', 'lumo-desktop'], {
      encoding: 'utf8',
      stdio: ['ignore', 'pipe', 'ignore'],
    });
  } catch {
    return null;
  }
}

for (const step of [
  { from: null, to: older },
  { from: older, to: newer },
]) {
  it(`updates ${step.from ? `version ${step.from.version}` : 'a machine without the package'} to ${step.to.version}: downloads it, ends and installs it`, async () => {
    assert.equal(installed(), step.from ? `install ok installed ${step.from.version}` : null);
    const url = await offer(step.to);
    const logBefore = logText().length;
    const app = await LumoApp.start(appBinary, home, withFakes);
    // The application ends 600 ms after answering, which may be before the answer reaches this
    // test: what it did is read from its update log and the dpkg root instead.
    await app.driver.execute(
      `window.__LUMO__.invoke('download_and_open_update_installer', { url: arguments[0], version: arguments[1], sha256: arguments[2] }).catch(() => {});`,
      [url, step.to.version, step.to.sha256],
    );
    // A loaded machine may take a while for the download of the whole package (written through
    // to the disk before it is checked), the check and the sanitizers' exit: the guards are wide.
    try {
      await waitFor(
        () => appPids(appBinary, home.home).length === 0,
        'the application to end after starting the installer',
        1800,
      );
    } catch (error) {
      await app.stop().catch(() => undefined);
      throw new Error(`${error.message}; its update log:\n${logText().slice(logBefore)}`);
    }
    await app.driver.stop().catch(() => undefined);

    // The helper's last line: the updated application started, or the install failed.
    const finished = / event=(open-updated-app|auto-install-failed|open-installer-fallback) /;
    await waitFor(() => finished.test(logText().slice(logBefore)), 'the helper to finish', 1800).catch((error) => {
      throw new Error(`${error.message}; its update log:\n${logText().slice(logBefore)}`);
    });
    const log = logText().slice(logBefore);
    const events = log
      .trim()
      .split('\n')
      .map((line) => /event=(\S+)/.exec(line)[1]);
    assert.deepEqual(
      events,
      [
        'command-start',
        'download-start',
        'download-success',
        'installer-launch-scheduled',
        'auto-install-start',
        'auto-install-success',
        'open-updated-app',
      ],
      log,
    );
    // The address names no file: the package is named after the version.
    const packagePath = path.join(home.home, `.cache/com.lumo.desktop/update/LumoDesktop-${step.to.version}.deb`);
    const scheduled = ` event=installer-launch-scheduled targetVersion="${step.to.version}" fileName="LumoDesktop-${step.to.version}.deb" path="${packagePath}"`;
    assert.ok(log.includes(scheduled), log);

    // Installed: the new version alone, every file of it as the package has it.
    assert.equal(installed(), `install ok installed ${step.to.version}`);
    execFileSync('dpkg', [`--root=${root}`, '--verify', 'lumo-desktop']);
    const executable = path.join(root, 'usr/bin/lumo-desktop');
    assert.match(execFileSync('file', ['-b', executable], { encoding: 'utf8' }), /^ELF 64-bit .*executable/);

    // The administrator's step is given the digest and the package; it installed a copy of its own.
    const argv = readFileSync(path.join(home.home, '.cache/pkexec-argv'), 'utf8');
    assert.ok(argv.startsWith('/bin/sh\n-c\n'), argv);
    assert.ok(argv.endsWith(`\nlumo-desktop-install\n${step.to.sha256}\n${packagePath}\n`), argv);
    const installedFrom = readFileSync(path.join(home.home, '.cache/installed-from'), 'utf8');
    assert.match(installedFrom, /^700 \S+ \S+\/package\.deb\n$/);
  });
}

it('refuses a package without its digest and an address off the list, and keeps running', async () => {
  const home = freshHome();
  prepareRoot(home);
  const fileUrl = await offer(newer);
  const { sha256 } = newer;
  const app = await LumoApp.start(appBinary, home, withFakes);
  try {
    // Without the version check's digest nothing is fetched.
    assert.deepEqual(
      await app.invoke('download_and_open_update_installer', {
        url: fileUrl,
        version: '5.1.17',
      }),
      {
        ok: false,
        error: '更新包缺少校验值（sha256），已拒绝安装',
      },
    );
    const answer = await app.invoke('download_and_open_update_installer', {
      url: `http://downloads.lumo.test:${platform.port}/files/x/LumoDesktop-5.1.17.deb`,
      version: '5.1.17',
      sha256,
    });
    assert.deepEqual(answer, {
      ok: false,
      error: '更新地址不被允许：downloads.lumo.test/files/x/LumoDesktop-5.1.17.deb',
    });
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
      assert.deepEqual(
        await app.invoke('download_and_open_update_installer', {
          url: fileUrl,
          version: '5.1.17',
          sha256,
        }),
        {
          ok: false,
          error: '已有更新正在进行',
        },
      );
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
