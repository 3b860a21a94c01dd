// Updates end to end: the local backend's update site publishes a signed package, the program
// finds it at start, verifies it, hands it to the installer and relaunches itself; a tampered
// package is refused and, when mandatory, blocks the program behind its notice.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdtempSync, readFileSync, writeFileSync, existsSync, rmSync, chmodSync } from 'node:fs';
import { randomBytes } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { chromium } from 'playwright-core';
import { backendEnv, eventually, freePort, launchApp, makeProfile, spawnApp } from './harness.mjs';

const backend = backendEnv();
const site = backend.VELATTO_UPDATE_SITE_DIR;
let work;
let keys;

before(() => {
  work = mkdtempSync(join(tmpdir(), 'velatto-updates-'));
  execFileSync('minisign', ['-G', '-W', '-p', join(work, 'chave.pub'), '-s', join(work, 'chave.sec')], {
    stdio: 'ignore',
  });
  keys = { public: readFileSync(join(work, 'chave.pub')).toString('base64') };
});
after(() => rmSync(work, { recursive: true, force: true }));

// Publishes `bytes` as version 0.2.0 with the backend's own publish command.
function publish(bytes, { minima } = {}) {
  const path = join(work, 'velatto_0.2.0_amd64.deb');
  writeFileSync(path, bytes);
  const args = ['publish', '--updates-dir', site, '--package', path, '--version', '0.2.0'];
  args.push('--secret-key', join(work, 'chave.sec'), '--notes', 'Correções');
  if (minima) args.push('--minima', minima);
  execFileSync(backend.VELATTO_BACKEND_BIN, args, { stdio: 'ignore' });
}

// The installer the tests give the program: keeps the package it got, then takes the manifest
// down, as the installed version would now be the newest.
function installerCommand() {
  const script = join(work, 'instalar.sh');
  writeFileSync(script, `#!/bin/sh\ncp "$1" "${join(work, 'instalado.deb')}"\nrm -f "${join(site, 'latest.json')}"\n`);
  chmodSync(script, 0o755);
  return `${script} {pacote}`;
}

function updateEnv() {
  return {
    VELATTO_UPDATE_ENDPOINTS: `${backend.VELATTO_BACKEND_URL}/latest.json`,
    VELATTO_UPDATE_PUBKEY: keys.public,
    VELATTO_UPDATE_INSTALLER: installerCommand(),
  };
}

// The program relaunched after the update: found over the same debugging port, stopped by the
// pid its single-instance lock holds.
async function expectRelaunched(profile, port) {
  await eventually(
    async () => {
      try {
        return (await fetch(`http://127.0.0.1:${port}/json/version`, { signal: AbortSignal.timeout(2000) })).ok;
      } catch {
        return false;
      }
    },
    { timeoutMs: 30000, message: 'the relaunched program' },
  );
  const lock = join(profile.env.XDG_RUNTIME_DIR, 'com.velatto.desktop-sim');
  const pid = Number(readFileSync(lock, 'utf8').split('\n')[0]);
  assert.ok(pid > 0);
  try {
    const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
    const page = await eventually(() => browser.contexts()[0]?.pages()[0], { message: 'a page' });
    await eventually(() => page.evaluate(() => typeof window.velatto === 'object').catch(() => false), {
      message: 'the bridge in the relaunched page',
    });
    await browser.close();
  } finally {
    process.kill(pid, 'SIGTERM');
    await eventually(() => {
      try {
        process.kill(pid, 0);
        return false;
      } catch {
        return true;
      }
    }, { timeoutMs: 15000, message: 'the relaunched program to stop' });
  }
}

test('a signed newer version found at start is installed and the program relaunches', async () => {
  const bytes = randomBytes(300_000);
  publish(bytes);
  const profile = makeProfile();
  const port = await freePort();
  const child = spawnApp(profile, { ...updateEnv(), QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}` });
  try {
    const timer = setTimeout(() => child.kill('SIGKILL'), 60000);
    const { code } = await child.exited;
    clearTimeout(timer);
    assert.equal(code, 0, child.output);
    assert.deepEqual(readFileSync(join(work, 'instalado.deb')), bytes);
    await expectRelaunched(profile, port);
  } finally {
    if (child.exitCode === null) child.kill('SIGKILL');
    profile.remove();
    rmSync(join(work, 'instalado.deb'), { force: true });
  }
});

test('a tampered mandatory package is refused and blocks the program until an install works', async () => {
  const good = randomBytes(200_000);
  publish(good, { minima: '0.2.0' });
  // The package on the site no longer matches its signature.
  const served = join(site, 'pacotes', 'velatto_0.2.0_amd64.deb');
  writeFileSync(served, randomBytes(200_000));
  const port = await freePort();
  const app = await launchApp({ env: updateEnv(), port });
  try {
    const { page } = app;
    await page.getByRole('heading', { name: 'Atualização obrigatória' }).waitFor({ timeout: 20000 });
    await page
      .getByText(
        'Esta versão não pode mais vender, e a instalação da versão 0.2.0 não terminou. Confira a internet e tente de novo.',
      )
      .waitFor();
    assert.equal(existsSync(join(work, 'instalado.deb')), false);

    await page.getByRole('button', { name: 'Baixar instalador' }).click();
    await eventually(() => app.profile.openerLog().includes(`${backend.VELATTO_BACKEND_URL}/baixar`), {
      message: 'the download page opened outside',
    });

    // The site serves the signed package again.
    writeFileSync(served, good);
    await page.getByRole('button', { name: 'Tentar de novo' }).click();
    const { code } = await app.child.exited;
    assert.equal(code, 0);
    assert.deepEqual(readFileSync(join(work, 'instalado.deb')), good);
    await expectRelaunched(app.profile, port);
  } finally {
    await app.stop();
  }
});

test('the update site serves its download page and only plain package names', async () => {
  const bytes = randomBytes(1000);
  publish(bytes);
  const page = await (await fetch(`${backend.VELATTO_BACKEND_URL}/baixar`)).text();
  assert.match(page, /<a href="\/pacotes\/velatto_0\.2\.0_amd64\.deb">Baixar o Velatto 0\.2\.0<\/a>/);
  const served = await fetch(`${backend.VELATTO_BACKEND_URL}/pacotes/velatto_0.2.0_amd64.deb`);
  assert.equal(served.status, 200);
  assert.deepEqual(Buffer.from(await served.arrayBuffer()), bytes);
  const manifest = await (await fetch(`${backend.VELATTO_BACKEND_URL}/latest.json`)).json();
  assert.equal(manifest.version, '0.2.0');
  assert.equal(manifest.platforms['linux-x86_64'].url, 'pacotes/velatto_0.2.0_amd64.deb');
  assert.equal((await fetch(`${backend.VELATTO_BACKEND_URL}/pacotes/..%2Fconfig.json`)).status, 404);
  assert.equal((await fetch(`${backend.VELATTO_BACKEND_URL}/pacotes/.minisig`)).status, 404);
  rmSync(join(site, 'latest.json'), { force: true });
});
