// Staff login against the demo backend: refusals, the shell, restart with a stored session,
// sign-out, the non-staff screen and the forced password change.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { readFileSync, existsSync } from 'node:fs';
import { join } from 'node:path';
import { createStaffMember, eventually, launchApp, makeProfile, signIn } from './harness.mjs';

const password = 'Demo@2026';

function storedSession(profile) {
  const file = join(profile.env.XDG_CONFIG_HOME, 'com.velatto.desktop', 'local-storage.json');
  if (!existsSync(file)) return undefined;
  return JSON.parse(readFileSync(file, 'utf8'))['velatto-admin-session'];
}

test('refused sign-ins show the reason in the error box', async () => {
  const app = await launchApp();
  try {
    const { page } = app;
    // The form opens ready to type.
    await page.getByLabel('Email').waitFor({ timeout: 15000 });
    await eventually(() => page.evaluate(() => document.activeElement?.id === 'login-email'), { message: 'the e-mail field focused' });
    const cases = [
      ['operador@parquedemo.com.br', 'errada', "Email ou senha incorretos. Se esqueceu, use 'Esqueci minha senha'."],
      ['operador@parquesuspenso.com.br', password, 'Acesso suspenso. Entre em contato com o suporte da Velatto.'],
      ['cliente@parquedemo.com.br', password, 'Acesso nao autorizado. Use o portal do cliente.'],
      ['', '', 'Preencha email e senha.'],
    ];
    for (const [email, secret, message] of cases) {
      await signIn(page, email, secret);
      await page.getByRole('alert').filter({ hasText: message }).waitFor({ timeout: 15000 });
      assert.match(page.url(), /^velatto:\/\/app\/(login)?$/);
    }
    assert.equal(storedSession(app.profile), undefined);
  } finally {
    await app.stop();
  }
});

test('without a backend address or key the window opens and the first sign-in says why it cannot', async () => {
  const app = await launchApp({ env: { VELATTO_BACKEND_URL: '', VELATTO_ANON_KEY: '' } });
  try {
    const { page } = app;
    await page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    await signIn(page, 'operador@parquedemo.com.br', password);
    await page.getByRole('alert').filter({ hasText: 'Supabase URL and Key are required' }).waitFor({ timeout: 15000 });
    assert.equal(app.child.exitCode, null);
  } finally {
    await app.stop();
  }
});

test('the operator lands in the shell, survives a restart and signs out', async () => {
  const profile = makeProfile();
  let app = await launchApp({ profile });
  try {
    await signIn(app.page, 'operador@parquedemo.com.br');
    await app.page.getByTestId('tenant-nome').filter({ hasText: 'Parque Demo' }).waitFor({ timeout: 15000 });
    assert.ok(storedSession(profile));
    await app.stop({ keepProfile: true });

    app = await launchApp({ profile });
    await app.page.getByTestId('tenant-nome').waitFor({ timeout: 15000 });
    assert.equal(await app.page.getByLabel('Email').count(), 0);

    // Sign-out loads the login page once, and no answer or signal of the old page reaches it.
    const loads = [];
    const complaints = [];
    app.page.on('load', () => loads.push(app.page.url()));
    app.page.on('pageerror', (error) => complaints.push(error.message));
    app.page.on('console', (message) => {
      if (/Unhandled signal|execCallbacks/.test(message.text())) complaints.push(message.text());
    });
    await app.page.getByRole('button', { name: 'Olívia Operadora' }).click();
    await app.page.getByRole('menuitem', { name: 'Sair' }).click();
    await app.page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    assert.match(app.page.url(), /\/login$/);
    assert.equal(storedSession(profile), undefined);
    await new Promise((settle) => setTimeout(settle, 2000));
    assert.deepEqual(loads, ['velatto://app/login']);
    assert.deepEqual(complaints, []);
  } finally {
    await app.stop();
  }
});

test('a master member without a park sees the non-staff screen and can open the web panel', async () => {
  const app = await launchApp();
  try {
    await signIn(app.page, 'master@velatto.com.br');
    await app.page.getByText('Este aplicativo é para a equipe do parque').waitFor({ timeout: 15000 });
    await app.page.getByRole('button', { name: 'Abrir na web' }).click();
    const deadline = Date.now() + 5000;
    while (!app.profile.openerLog().includes('https://app.velatto.com.br/master') && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(app.profile.openerLog().includes('https://app.velatto.com.br/master'), app.profile.openerLog().join('\n'));
  } finally {
    await app.stop();
  }
});

test('a temporary password must be changed before work, and the new one then works', async () => {
  let app = await launchApp();
  const novaSenha = 'NovaSenha2026';
  const email = createStaffMember({ nome: 'Nina Nova Senha', deveTrocarSenha: true });
  try {
    const { page } = app;
    await signIn(page, email);
    const dialog = page.getByRole('dialog', { name: 'Troca de Senha Obrigatoria' });
    await dialog.waitFor({ timeout: 15000 });
    await eventually(() => page.evaluate(() => document.activeElement?.id === 'nova-senha'), { message: 'the new password field focused' });
    await page.keyboard.press('Escape');
    assert.equal(await dialog.isVisible(), true);

    const submit = dialog.getByRole('button', { name: 'Alterar Senha' });
    await dialog.getByLabel('Nova Senha', { exact: true }).fill('curta');
    await dialog.getByLabel('Confirmar Nova Senha', { exact: true }).fill('curta');
    await eventually(async () => (await dialog.locator('li[data-met="false"]').count()) > 0, { message: 'short password refused' });
    assert.equal(await submit.isDisabled(), true);

    await dialog.getByLabel('Nova Senha', { exact: true }).fill(novaSenha);
    await dialog.getByLabel('Confirmar Nova Senha', { exact: true }).fill(novaSenha);
    await eventually(async () => (await dialog.locator('li[data-met="false"]').count()) === 0, { message: 'every rule met' });
    await submit.click();
    await page.getByRole('status').filter({ hasText: 'Senha alterada com sucesso!' }).waitFor({ timeout: 15000 });
    await dialog.waitFor({ state: 'detached' });

    await page.getByRole('button', { name: /Nova Senha/i }).first().click();
    await page.getByRole('menuitem', { name: 'Sair' }).click();
    await signIn(page, email, novaSenha);
    await page.getByTestId('tenant-nome').waitFor({ timeout: 15000 });
    assert.equal(await page.getByRole('dialog').count(), 0);
  } finally {
    await app.stop();
  }
});
