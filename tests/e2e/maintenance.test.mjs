// Maintenance mode switched on in the backend: the page, the password and the workstation bypass.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, launchApp, makeProfile, sql } from './harness.mjs';

test('maintenance closes the program until the password is given on this workstation', async () => {
  // The demo password stays as it is: other suites check it while this one runs.
  sql("select velatto.set_maintenance(true, 'Voltamos às 14h.', null)");
  const profile = makeProfile();
  let app;
  try {
    app = await launchApp({ profile });
    const { page } = app;
    await page.getByRole('heading', { name: 'Em Manutenção' }).waitFor({ timeout: 15000 });
    await page.getByText('Voltamos às 14h.').waitFor();

    const field = page.getByLabel('Senha de Acesso');
    const fieldFocused = () => page.evaluate(() => document.activeElement?.id === 'senha-manutencao');
    await eventually(fieldFocused, { message: 'the field focused when the page shows' });
    await field.fill('errada');
    await page.getByRole('button', { name: 'Acessar' }).click();
    await page.getByRole('alert').filter({ hasText: 'Senha incorreta' }).waitFor({ timeout: 15000 });
    assert.equal(await field.inputValue(), '');
    // The field is ready for the next attempt without reaching for it.
    await eventually(fieldFocused, { message: 'the field focused after the refusal' });

    await field.fill('Demo@2026');
    await page.getByRole('button', { name: 'Acessar' }).click();
    await page.getByRole('status').filter({ hasText: 'Acesso liberado! Redirecionando...' }).waitFor({ timeout: 15000 });
    await page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    await app.stop({ keepProfile: true });

    // The bypass belongs to the workstation: a restart goes straight to the program.
    app = await launchApp({ profile });
    await app.page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    assert.equal(await app.page.getByRole('heading', { name: 'Em Manutenção' }).count(), 0);
  } finally {
    sql("select velatto.set_maintenance(false, '', null)");
    await app?.stop();
  }
});

test('an address naming a suspended park shows its notice without the password form', async () => {
  const app = await launchApp();
  try {
    const { page } = app;
    await page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    // The query of the address reaches the tenant lookup, on a page load and on a route change.
    await page.goto('velatto://app/login?tenant=parque-suspenso');
    await page.getByText('Acesso suspenso por pendência financeira. Fale com a Velatto.').waitFor({ timeout: 15000 });
    assert.equal(await page.getByLabel('Senha de Acesso').count(), 0);
  } finally {
    await app.stop();
  }
});
