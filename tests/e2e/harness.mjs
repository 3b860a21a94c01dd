// Starts the real program (offscreen) with its own user folders and connects to its page over CDP.
import { spawn, execFileSync } from 'node:child_process';
import { mkdtempSync, mkdirSync, chmodSync, rmSync, readFileSync, existsSync } from 'node:fs';
import { createServer } from 'node:net';
import { randomUUID } from 'node:crypto';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';
import { chromium } from 'playwright-core';

export const buildDir = process.env.VELATTO_BUILD_DIR ?? resolve(import.meta.dirname, '../../build');
export const appBinary = join(buildDir, 'bin/velatto');

// Chromium 102 lacks checkVisibility, which Playwright's locators call in every world.
const checkVisibilityPolyfill =
  'if(!Element.prototype.checkVisibility)Element.prototype.checkVisibility=function(){return this.getClientRects().length>0}';

export async function freePort() {
  return new Promise((resolvePort, reject) => {
    const server = createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolvePort(port));
    });
    server.on('error', reject);
  });
}

// A throwaway home for one app run: config, data, runtime and downloads folders.
export function makeProfile() {
  const root = mkdtempSync(join(tmpdir(), 'velatto-e2e-'));
  const runtime = join(root, 'runtime');
  mkdirSync(runtime, { mode: 0o700 });
  chmodSync(runtime, 0o700);
  return {
    root,
    env: {
      HOME: root,
      XDG_CONFIG_HOME: join(root, 'config'),
      XDG_DATA_HOME: join(root, 'data'),
      XDG_CACHE_HOME: join(root, 'cache'),
      XDG_RUNTIME_DIR: runtime,
      XDG_DOWNLOAD_DIR: join(root, 'Downloads'),
      VELATTO_OPENER_LOG: join(root, 'opener.log'),
    },
    openerLog() {
      const path = join(root, 'opener.log');
      return existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : [];
    },
    remove() {
      rmSync(root, { recursive: true, force: true });
    },
  };
}

// The backend the app talks to: the test backend when the suite runs with it, else a closed port
// (suites that never reach the backend).
export function backendEnv() {
  const file = process.env.VELATTO_TEST_BACKEND_ENV;
  if (file && existsSync(file)) {
    const env = {};
    for (const line of readFileSync(file, 'utf8').split('\n')) {
      const at = line.indexOf('=');
      if (at > 0) env[line.slice(0, at)] = line.slice(at + 1);
    }
    return env;
  }
  return { VELATTO_BACKEND_URL: 'http://127.0.0.1:9', VELATTO_ANON_KEY: 'chave-anonima-de-teste' };
}

export function spawnApp(profile, extraEnv = {}, args = []) {
  const backend = backendEnv();
  const child = spawn(appBinary, args, {
    env: {
      ...process.env,
      VELATTO_BACKEND_URL: backend.VELATTO_BACKEND_URL,
      VELATTO_ANON_KEY: backend.VELATTO_ANON_KEY,
      // The local backend also answers postal codes and serves the customers' payment and quote pages.
      VELATTO_POSTAL_CODE_URL: backend.VELATTO_BACKEND_URL,
      VELATTO_PUBLIC_APP_URL: backend.VELATTO_BACKEND_URL,
      VELATTO_PUBLIC_TENANT_DOMAIN: '',
      ...(backend.VELATTO_SENTRY_DSN ? { VELATTO_SENTRY_DSN: backend.VELATTO_SENTRY_DSN } : {}),
      QT_QPA_PLATFORM: 'offscreen',
      QTWEBENGINE_DISABLE_SANDBOX: '1',
      QT_LOGGING_RULES: 'qt.webenginecontext.info=false',
      ...profile.env,
      ...extraEnv,
    },
    stdio: ['ignore', 'pipe', 'pipe'],
  });
  child.output = '';
  child.stdout.on('data', (d) => (child.output += d));
  child.stderr.on('data', (d) => (child.output += d));
  child.exited = new Promise((done) => child.on('exit', (code, signal) => done({ code, signal })));
  return child;
}

async function waitForCdp(port, child, timeoutMs = 30000) {
  const deadline = Date.now() + timeoutMs;
  while (Date.now() < deadline) {
    if (child.exitCode !== null) throw new Error(`app exited early:\n${child.output}`);
    try {
      const res = await fetch(`http://127.0.0.1:${port}/json/version`);
      if (res.ok) return;
    } catch {}
    await new Promise((r) => setTimeout(r, 100));
  }
  throw new Error(`no CDP endpoint after ${timeoutMs} ms:\n${child.output}`);
}

// Launches the app and returns its page, with locators working on Chromium 102.
export async function launchApp({ env = {}, args = [], profile = makeProfile(), port: debugPort } = {}) {
  const port = debugPort ?? (await freePort());
  const child = spawnApp(profile, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${port}`, ...env }, args);
  await waitForCdp(port, child);
  const browser = await chromium.connectOverCDP(`http://127.0.0.1:${port}`, { noDefaults: true });
  const context = browser.contexts()[0];
  let page = context.pages()[0];
  for (let i = 0; !page && i < 100; i++) {
    await new Promise((r) => setTimeout(r, 100));
    page = context.pages()[0];
  }
  const cdp = await context.newCDPSession(page);
  cdp.on('Runtime.executionContextCreated', ({ context: ctx }) =>
    cdp.send('Runtime.evaluate', { expression: checkVisibilityPolyfill, contextId: ctx.id }).catch(() => {}));
  await cdp.send('Runtime.enable');
  await page.waitForLoadState('load');

  return {
    child,
    browser,
    page,
    profile,
    async stop({ keepProfile = false } = {}) {
      await browser.close().catch(() => {});
      if (child.exitCode === null) {
        child.kill('SIGTERM');
        const timer = setTimeout(() => child.kill('SIGKILL'), 5000);
        await child.exited;
        clearTimeout(timer);
      }
      if (!keepProfile) profile.remove();
    },
  };
}

// Calls a bridge command from the page.
export function bridgeCall(page, command, args) {
  return page.evaluate(([c, a]) => window.velatto.call(c, a), [command, args]);
}

// Runs SQL on the test backend's database (as its owner) and returns psql's unaligned output.
export function sql(statement) {
  const env = backendEnv();
  return execFileSync(env.VELATTO_BACKEND_BIN, ['psql', '--data-dir', env.VELATTO_BACKEND_DATA, '-X', '-q', '-A', '-t', '-v', 'ON_ERROR_STOP=1', '-c', statement], {
    encoding: 'utf8',
  }).trim();
}

// A fresh staff member of the demo park (password "Demo@2026"), for suites that change what
// they sign in as and must not disturb the shared demo users.
export function createStaffMember({ nome, deveTrocarSenha = false, grupo = 'c0000000-0000-4000-8000-000000000001' }) {
  const email = `e2e-${randomUUID().slice(0, 12)}@parquedemo.com.br`;
  sql(`with u as (select auth.create_user('${email}', 'Demo@2026', jsonb_build_object('nome', '${nome}')) as id),
         p as (insert into admin_profiles (user_id, tenant_id, email, nome, role, grupo_id, deve_trocar_senha)
               select id, '11111111-1111-4111-8111-111111111111', '${email}', '${nome}', 'admin_tenant',
                      '${grupo}', ${deveTrocarSenha} from u returning id)
       insert into admin_profile_grupos (admin_profile_id, grupo_id) select id, '${grupo}' from p`);
  return email;
}

export async function signIn(page, email, secret = 'Demo@2026') {
  await page.getByLabel('Email').fill(email);
  await page.getByLabel('Senha', { exact: true }).fill(secret);
  await page.getByRole('button', { name: 'Entrar' }).click();
}

export async function eventually(check, { timeoutMs = 15000, intervalMs = 100, message = 'condition' } = {}) {
  const deadline = Date.now() + timeoutMs;
  let last;
  while (Date.now() < deadline) {
    last = await check();
    if (last) return last;
    await new Promise((r) => setTimeout(r, intervalMs));
  }
  throw new Error(`${message} not reached in ${timeoutMs} ms (last: ${JSON.stringify(last)})`);
}
