// A stay sold from the sales screen in the real window against the demo backend: the room form
// lists the demo park's rooms for a stay, a room is confirmed with its guest and the reservation
// line shows in the cart, with the stay locked while it is there; a stay sold at the counter by
// keyboard ends confirmed with its units taken.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually, sql } from './harness.mjs';
import { artifact, day, openCounter, snapshot, toastTexts } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');

test('an operator books a room for a stay and sees the line in the cart', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    await page.getByRole('radio', { name: /^Hospedagem/ }).click();
    await page.getByRole('heading', { name: '3. Hospedagem' }).waitFor();
    await page.getByText('Informe check-in e check-out para listar acomodações disponíveis.').waitFor();

    const checkin = day(10);
    const checkout = day(12);
    await page.getByLabel('Check-in').fill(checkin);
    await eventually(async () => (await snapshot(page, 'lodging')).periodo.checkin === checkin, { message: 'check-in kept' });
    await page.getByLabel('Check-out').fill(checkout);
    await page.getByText('2 noites').waitFor();

    const room = page.locator('.stay-card').filter({ has: page.getByRole('heading', { name: 'Suíte Standard' }) });
    await room.waitFor();
    const listed = (await snapshot(page, 'lodging')).hospedagem.tipos.find((t) => t.nome === 'Suíte Standard');
    assert.ok(listed.preco, 'the standard suite is priced for the stay');
    assert.match(await room.textContent(), /cartão/);

    await room.getByRole('button', { name: 'Adicionar' }).click();
    const panel = page.getByRole('form', { name: 'Reserva: Suíte Standard' });
    await panel.waitFor();
    // The main guest starts as the sale's customer.
    assert.equal(await panel.getByLabel('Nome completo *').inputValue(), 'Carlos Cliente');
    assert.equal(await panel.getByLabel('CPF').inputValue(), '529.982.247-25');
    await panel.getByLabel('Observações').fill('Chegada depois das 22h');
    await panel.getByRole('button', { name: 'Confirmar reserva' }).click();

    await page.getByRole('heading', { name: 'Reservas no carrinho (1)' }).waitFor();
    assert.ok((await toastTexts(page)).includes('Reserva adicionada: Suíte Standard'));
    const line = (await snapshot(page, 'sale')).rascunho.hospedagem.itens[0];
    assert.match(line.itemId, /^hosp-\d+-[0-9a-z]{6}$/);
    assert.equal(line.acomodacaoNome, 'Suíte Standard');
    assert.equal(line.observacoes, 'Chegada depois das 22h');
    assert.equal(line.hospede.cpf, '52998224725');
    assert.equal(line.diarias.length, 2);
    const cart = page.locator('.stay-cart-line').first();
    const shown = await cart.textContent();
    assert.ok(shown.includes('Hóspede: Carlos Cliente'), shown);
    assert.ok(shown.includes(`${money(line.valorReservaComImposto)} cartão`), shown);
    assert.ok(shown.includes(`${line.planoNome} · 2 adulto(s)`), shown);

    // The stay is the order's while a line is in the cart.
    assert.equal(await page.getByLabel('Check-in').isDisabled(), true);
    await page.getByText('O período é compartilhado por todas as reservas do pedido. Para alterar, remova as reservas adicionadas.').waitFor();
    await artifact(page, 'lodging-light.png');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await artifact(page, 'lodging-dark.png');

    await cart.getByRole('button', { name: 'Remover Suíte Standard' }).click();
    await eventually(async () => (await snapshot(page, 'sale')).rascunho.hospedagem.itens.length === 0, { message: 'line removed' });
    assert.equal(await page.getByLabel('Check-in').isDisabled(), false);
  } finally {
    await app.stop();
  }
});

test('a stay is sold at the counter by keyboard and its reservation is confirmed', async () => {
  const checkin = day(14);
  const checkout = day(15);
  const standard = 'b0d00000-0000-4000-8000-000000000001';
  const unitsLeft = () => sql(`select unidades_disponiveis from disponibilidade_acomodacao where acomodacao_id = '${standard}' and data = '${checkin}'`);
  const before = unitsLeft();
  const app = await openCounter();
  const { page } = app;
  let orderId;
  try {
    await page.getByRole('radio', { name: /^Hospedagem/ }).click();
    await page.getByLabel('Check-in').fill(checkin);
    await eventually(async () => (await snapshot(page, 'lodging')).periodo.checkin === checkin, { message: 'check-in kept' });
    await page.getByLabel('Check-out').fill(checkout);
    const room = page.locator('.stay-card').filter({ has: page.getByRole('heading', { name: 'Suíte Standard' }) });
    await room.getByRole('button', { name: 'Adicionar' }).focus();
    await page.keyboard.press('Enter');
    const panel = page.getByRole('form', { name: 'Reserva: Suíte Standard' });
    await panel.getByLabel('Nome completo *').focus();
    await page.keyboard.press('Enter'); // the panel's form confirms the reservation
    await page.getByRole('heading', { name: 'Reservas no carrinho (1)' }).waitFor();

    await page.getByRole('radio', { name: /^Venda Balcão/ }).focus();
    await page.keyboard.press('Enter');
    const receive = page.getByRole('button', { name: 'Receber em Dinheiro' });
    await receive.focus();
    await page.keyboard.press('Enter');
    const cash = page.getByRole('dialog', { name: 'Pagamento - Dinheiro' });
    const confirm = cash.getByRole('button', { name: /^Confirmar R\$/ });
    await confirm.focus();
    await page.keyboard.press('Enter');
    await cash.waitFor({ state: 'detached' });
    const conclude = page.getByRole('button', { name: /^Concluir venda · R\$/ });
    await conclude.focus();
    await page.keyboard.press('Enter');

    const title = page.locator('.post-sale-title');
    await title.waitFor({ timeout: 30000 });
    const numero = (await title.textContent()).replace('Pedido #', '');
    assert.ok((await toastTexts(page)).includes(`Pedido #${numero} finalizado`));
    orderId = sql(`select id from pedidos where numero_pedido = '${numero}' and tenant_id = '11111111-1111-4111-8111-111111111111'`);
    assert.equal(sql(`select status || ' ' || modo_cobranca from pedidos where id = '${orderId}'`), 'pago imediato');
    assert.equal(sql(`select status from reservas where pedido_id = '${orderId}'`), 'confirmada');
    assert.equal(sql(`select count(*) from pagamentos where pedido_id = '${orderId}'`), '1');
    assert.equal(Number(unitsLeft()), Number(before) - 1);
    await artifact(page, 'lodging-post-sale.png');
  } finally {
    await app.stop();
    // Deleting the order gives its reservation's unit back.
    if (orderId) sql(`delete from pedidos where id = '${orderId}'`);
  }
});
