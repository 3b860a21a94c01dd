// Taking the money at the counter in the real window against the demo backend and its simulated
// card terminals: a split bill, a terminal charge, a terminal that never answers, and a payment
// that survives the program being killed.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, launchApp, sql } from './harness.mjs';
import { addOne, artifact, chooseCustomer, day, kidsDayUse, openCounter, pickDay, settledTotal, snapshot } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');

/** A kids' day-use in the cart (its data is filled after payment) sold at the counter. */
async function counterSale(page, method) {
  await pickDay(page, day(1));
  await addOne(page, kidsDayUse);
  await page.getByRole('radio', { name: /^Venda Balcão/ }).click();
  await page.getByLabel('Forma de pagamento').waitFor();
  if (method) await page.getByLabel('Forma de pagamento').selectOption(method);
  return settledTotal(page);
}

const lastCharge = () => sql(`select state || ' ' || amount_cents || ' ' || cancel_requests from devtools.terminal_charges order by created_at desc limit 1`);

test('a split bill with cash and a card taken on a stand-alone machine', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    const total = await counterSale(page);
    const half = Math.floor((total / 2) * 100) / 100;
    await page.getByRole('button', { name: 'Receber em Dinheiro' }).click();
    const cash = page.getByRole('dialog', { name: 'Pagamento - Dinheiro' });
    await cash.waitFor();
    assert.equal(await cash.getByLabel('Valor deste pagamento *').inputValue(), money(total).slice(3));
    await cash.getByRole('button', { name: /^÷2/ }).click();
    await cash.getByText('Pagamento parcial:').waitFor();
    await cash.getByRole('button', { name: `Confirmar ${money(half)}` }).click();
    await cash.waitFor({ state: 'detached' });

    await page.getByLabel('Forma de pagamento').selectOption('cartao_credito');
    await page.getByRole('button', { name: 'Pagar Manual' }).click();
    const card = page.getByRole('dialog', { name: 'Pagamento - Cartão de Crédito' });
    const rest = total - half;
    assert.equal(await card.getByLabel('Valor deste pagamento *').inputValue(), money(rest).slice(3));
    const confirm = card.getByRole('button', { name: `Confirmar ${money(rest)}` });
    assert.equal(await confirm.isDisabled(), true, 'the authorization code is required');
    await card.getByLabel('Código de Autorização *').fill('A1B2C3');
    await card.getByLabel('Nome do Pagador (opcional)').fill('Maria');
    await confirm.click();
    await card.waitFor({ state: 'detached' });

    await eventually(async () => (await page.getByTestId('falta').textContent()) === money(0), { message: 'nothing left to pay' });
    const rows = page.locator('.payment-aprovado');
    assert.equal(await rows.count(), 2);
    assert.match(await rows.nth(1).textContent(), /Auth: A1B2C3/);
    assert.match(await rows.nth(1).textContent(), /Maria/);
    await page.getByText('2 pagamentos aprovados').waitFor();
    const finish = page.getByRole('button', { name: `Concluir venda · ${money(total)}` });
    assert.equal(await finish.isEnabled(), true);
    await artifact(page, 'sales-split-bill.png');
  } finally {
    await app.stop();
  }
});

test('a terminal charge is approved and survives the program being killed', async () => {
  const app = await openCounter();
  const { page } = app;
  let again;
  try {
    const total = await counterSale(page, 'cartao_debito');
    await page.getByRole('button', { name: 'Pagar no Terminal' }).click();
    const dialog = page.getByRole('dialog', { name: 'Pagamento - Cartão de Débito' });
    await dialog.getByText('Processamento via terminal').waitFor();
    await dialog.getByRole('button', { name: `Cobrar ${money(total)}` }).click();

    // Two terminals: the default one comes chosen.
    const chooser = page.getByRole('dialog', { name: 'Escolha o terminal' });
    await chooser.waitFor();
    assert.equal(await chooser.getByRole('radio', { name: /Caixa 1/ }).getAttribute('aria-checked'), 'true');
    assert.match(await chooser.getByRole('radio', { name: /Caixa 1/ }).textContent(), /POS #101 · padrão/);
    await chooser.getByRole('button', { name: 'Confirmar' }).click();
    await page.getByText('Pagamento aprovado no Caixa 1!').waitFor({ timeout: 20000 });
    await page.locator('.payment-aprovado').waitFor();
    assert.match(await page.locator('.payment-aprovado').textContent(), /Débito/);
    assert.equal(lastCharge(), `aprovado ${Math.round(total * 100)} 0`);

    // The process dies at once; its window storage goes with it.
    app.child.kill('SIGKILL');
    await app.child.exited;
    await app.browser.close().catch(() => {});
    again = await launchApp({ profile: app.profile });
    await again.page.getByTestId('tenant-nome').waitFor({ timeout: 20000 });
    await chooseCustomer(again.page);
    const restored = again.page.locator('.payment-aprovado');
    await restored.waitFor();
    assert.match(await restored.textContent(), new RegExp(money(total).replace(/[.$]/g, '\\$&')));
    assert.equal(await again.page.getByTestId('pago').textContent(), money(total));
  } finally {
    if (again) await again.stop();
    else await app.stop();
  }
});

test('a terminal that never answers leaves the charge processing until it is verified', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    await counterSale(page, 'cartao_credito');
    await page.getByRole('button', { name: 'Pagar no Terminal' }).click();
    const dialog = page.getByRole('dialog', { name: 'Pagamento - Cartão de Crédito' });
    // R$ 10,50: the simulator takes the charge and never settles or cancels it.
    await dialog.getByLabel('Valor deste pagamento *').fill('10,50');
    await dialog.getByRole('button', { name: 'Cobrar R$ 10,50' }).click();
    await page.getByRole('dialog', { name: 'Escolha o terminal' }).getByRole('button', { name: 'Confirmar' }).click();
    await page.getByText('Enviando ao Caixa 1...').waitFor();

    const processing = page.locator('.payment-processando');
    await processing.waitFor({ timeout: 60000 });
    assert.match(await processing.textContent(), /Processando/);
    await page.getByText('Pagamento sem confirmação.').waitFor();
    await page.getByRole('button', { name: 'Fechar', exact: true }).click();
    assert.equal(await page.getByRole('button', { name: 'Pagar no Terminal' }).isDisabled(), true);
    await page.getByText('Há uma cobrança no terminal ainda sem confirmação.', { exact: false }).waitFor();
    assert.equal(await page.locator('.finalize-button').isDisabled(), true);
    assert.match(lastCharge(), /^pendente 1050 1$/);

    // The terminal settles it later; checking again brings it in.
    sql(`update devtools.terminal_charges set state = 'aprovado' where id = (select id from devtools.terminal_charges order by created_at desc limit 1)`);
    await processing.getByRole('button', { name: 'Verificar novamente' }).click();
    await page.locator('.payment-aprovado').waitFor();
    assert.equal(await page.getByTestId('pago').textContent(), money(10.5));
    await artifact(page, 'sales-terminal-verified.png');
  } finally {
    await app.stop();
  }
});
