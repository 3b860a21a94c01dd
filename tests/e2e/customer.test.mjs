// Customer capture in the running program against the demo backend: search by CPF prefix, a new
// customer through the dialog (masks, postal-code lookup), and the completion dialog before a link.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { randomInt, randomUUID } from 'node:crypto';
import { launchApp, signIn, sql, bridgeCall } from './harness.mjs';
import { chooseCustomerBySearch } from './customers.mjs';

const beatriz = 'e0000000-0000-4000-8000-000000000104';

// A CPF no demo row has: random digits with their check digits.
function freshCpf() {
  const digits = Array.from({ length: 9 }, () => randomInt(10));
  for (const n of [9, 10]) {
    const sum = digits.slice(0, n).reduce((acc, d, i) => acc + d * (n + 1 - i), 0);
    const check = 11 - (sum % 11);
    digits.push(check >= 10 ? 0 : check);
  }
  return digits.join('');
}

async function openSales(app) {
  await signIn(app.page, 'operador@parquedemo.com.br');
  await app.page.getByRole('heading', { name: '1. Cliente' }).waitFor({ timeout: 20000 });
}

test('F2, a CPF prefix and Enter choose the customer; "Trocar" clears them', async () => {
  const app = await launchApp();
  try {
    await openSales(app);
    const { page } = app;
    await page.keyboard.press('F2');
    const search = page.locator('#busca-cliente input');
    assert.equal(await search.evaluate((input) => input === document.activeElement), true);
    await search.pressSequentially('123.456');
    await page.getByRole('option').filter({ hasText: 'CPF: 123.456.789-09' }).waitFor({ timeout: 10000 });
    await search.press('Enter');
    const card = page.getByTestId('cliente-escolhido');
    await card.filter({ hasText: 'João da Silva' }).waitFor();
    await page.getByRole('status').filter({ hasText: 'Cliente: João da Silva' }).first().waitFor();
    await card.getByRole('button', { name: 'Trocar' }).click();
    await page.locator('#busca-cliente input').waitFor();
    assert.equal(await page.getByTestId('cliente-escolhido').count(), 0);
  } finally {
    await app.stop();
  }
});

test('a customer created through the dialog is chosen', async () => {
  const email = `e2e-${randomUUID().slice(0, 8)}@gmail.com`;
  const cpf = freshCpf();
  const app = await launchApp();
  try {
    await openSales(app);
    const { page } = app;
    await page.getByRole('button', { name: 'Novo', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Cadastrar Novo Cliente' });
    await dialog.waitFor();
    const field = (label) => dialog.getByLabel(label, { exact: true });
    await field('Nome *').fill('Teste');
    await field('Sobrenome *').fill('Ponta a Ponta');
    await field('Email *').fill(email);
    await field('CPF *').pressSequentially(cpf);
    assert.equal(await field('CPF *').inputValue(), `${cpf.slice(0, 3)}.${cpf.slice(3, 6)}.${cpf.slice(6, 9)}-${cpf.slice(9)}`);
    await field('WhatsApp *').pressSequentially('11987654321');
    assert.equal(await field('WhatsApp *').inputValue(), '(11) 9 8765-4321');
    await field('Data de Nascimento *').pressSequentially('10031985');
    assert.equal(await field('Data de Nascimento *').inputValue(), '10/03/1985');
    await field('CEP *').pressSequentially('01001000');
    await page.waitForFunction(() => document.querySelector('#novo-cliente-cidade')?.value === 'São Paulo', null, { timeout: 10000 });
    assert.equal(await field('Rua *').inputValue(), 'Praça da Sé');
    assert.equal(await field('Estado *').inputValue(), 'SP');
    await field('Número *').fill('10');
    await dialog.getByRole('button', { name: 'Criar Cliente' }).click();
    await page.getByTestId('cliente-escolhido').filter({ hasText: 'Teste Ponta a Ponta' }).waitFor({ timeout: 15000 });
    await dialog.waitFor({ state: 'detached' });
    assert.equal(sql(`select role || '|' || cidade from usuarios where email = '${email}'`), 'cliente|São Paulo');
  } finally {
    sql(`delete from usuarios where email = '${email}'; delete from auth.users where email = '${email}'`);
    await app.stop();
  }
});

test('when the welcome e-mail cannot go, the temporary password is shown and can be copied', async () => {
  const email = `e2e-${randomUUID().slice(0, 8)}@exemplo.com`; // a domain that receives no mail
  const app = await launchApp();
  try {
    await openSales(app);
    const { page } = app;
    await page.getByRole('button', { name: 'Novo', exact: true }).click();
    const dialog = page.getByRole('dialog', { name: 'Cadastrar Novo Cliente' });
    const field = (label) => dialog.getByLabel(label, { exact: true });
    await field('Nome *').fill('Senha');
    await field('Sobrenome *').fill('Temporaria');
    await field('Email *').fill(email);
    await field('CPF *').pressSequentially(freshCpf()); // leaving the e-mail asks for it again
    await field('Domínio pouco comum — digite o e-mail de novo para confirmar').fill(email);
    await field('WhatsApp *').pressSequentially('11987654321');
    await field('Data de Nascimento *').pressSequentially('10031985');
    await field('CEP *').pressSequentially('01001000');
    await page.waitForFunction(() => document.querySelector('#novo-cliente-cidade')?.value === 'São Paulo', null, { timeout: 10000 });
    await field('Número *').fill('10');
    await dialog.getByRole('button', { name: 'Criar Cliente' }).click();
    const password = page.getByTestId('senha-temporaria');
    await password.waitFor({ timeout: 15000 });
    const shown = await password.textContent();
    assert.match(shown, /^\S{12}$/);
    await page.getByRole('status').filter({ hasText: `Senha temporária: ${shown}` }).first().waitFor();
    await page.locator('.temporary-password').getByRole('button', { name: 'Copiar' }).click();
    await page.locator('.temporary-password').getByRole('button', { name: 'Copiada' }).waitFor();
    await page.getByRole('button', { name: 'Dispensar' }).click();
    await password.waitFor({ state: 'detached' });
  } finally {
    sql(`delete from usuarios where email = '${email}'; delete from auth.users where email = '${email}'`);
    await app.stop();
  }
});

test('before a link, the completion dialog asks only for what is missing and resumes', async () => {
  const cpf = freshCpf();
  const app = await launchApp();
  try {
    await openSales(app);
    const { page } = app;
    // Chosen through the bridge as other suites do: the search, then an id of its results.
    await chooseCustomerBySearch(page, { id: beatriz, busca: 'bia.souza' });
    await page.getByTestId('cliente-escolhido').filter({ hasText: 'Beatriz' }).waitFor();

    const resumed = bridgeCall(page, 'customer.ensureLinkData', {});
    const dialog = page.getByRole('dialog', { name: 'Complete o cadastro do cliente' });
    await dialog.waitFor();
    assert.equal(
      (await dialog.getByTestId('completar-resumo').textContent()).replace(/\s+/g, ' '),
      'Beatriz está com 6 dados obrigatórios faltando: CPF, WhatsApp / Telefone, CEP, Endereço (rua), Cidade, UF.',
    );
    assert.equal(await dialog.getByLabel('Nome', { exact: true }).count(), 0);
    await dialog.getByLabel('CPF', { exact: true }).pressSequentially(cpf);
    await dialog.getByLabel('WhatsApp', { exact: true }).pressSequentially('11987654321');
    await dialog.getByLabel('CEP', { exact: true }).pressSequentially('01001000');
    await page.waitForFunction(() => document.querySelector('#completar-cidade')?.value === 'São Paulo', null, { timeout: 10000 });
    await dialog.getByRole('button', { name: 'Salvar e continuar' }).click();
    assert.deepEqual(await resumed, { ok: true, data: { completo: true } });
    await page.getByRole('status').filter({ hasText: 'Cadastro atualizado.' }).first().waitFor();
    assert.equal(sql(`select cpf || '|' || whatsapp || '|' || estado from usuarios where id = '${beatriz}'`), `${cpf}|11987654321|SP`);
  } finally {
    sql(`update usuarios set cpf = null, whatsapp = null, telefone = null, cep = null, rua = null,
         numero = null, bairro = null, cidade = null, estado = null where id = '${beatriz}'`);
    await app.stop();
  }
});
