// Concluding a sale in the real window against the demo backend: a cash sale for today, the
// check-in of everybody from the finished sale's view, the voucher downloaded from it, and a new
// sale after it; a payment link sent and paid on its public page.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync, readdirSync, rmSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join } from 'node:path';
import { backendEnv, eventually, sql } from './harness.mjs';
import { addOne, artifact, day, kidsDayUse, openCounter, pickDay, settledTotal, snapshot, toastTexts } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');

test('a cash sale is concluded, everybody is checked in and a new sale starts', async () => {
  const availability = `tipo_ingresso_id = '${kidsDayUse}' and data = '${day(0)}'`;
  const stockBefore = sql(`select estoque_disponivel from disponibilidade_ingresso where ${availability}`);
  const app = await openCounter();
  const { page } = app;
  let orderId;
  try {
    await pickDay(page, day(0));
    await addOne(page, kidsDayUse);
    await page.getByRole('radio', { name: /^Venda Balcão/ }).click();
    const total = await settledTotal(page);

    await page.getByRole('button', { name: 'Receber em Dinheiro' }).click();
    const cash = page.getByRole('dialog', { name: 'Pagamento - Dinheiro' });
    await cash.getByRole('button', { name: `Confirmar ${money(total)}` }).click();
    await cash.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: `Concluir venda · ${money(total)}` }).click();

    // The finished sale replaces the screen.
    const title = page.locator('.post-sale-title');
    await title.waitFor({ timeout: 20000 });
    const numero = (await title.textContent()).replace('Pedido #', '');
    assert.match(await page.locator('.post-sale-kicker').textContent(), /Cobrança no balcão/);
    assert.match(await page.getByTestId('post-sale-resumo').textContent(), new RegExp(`Dinheiro · ${money(total).replace('$', '\\$')}`));
    assert.ok((await toastTexts(page)).some((t) => t.includes(`Pedido #${numero} finalizado`)));
    orderId = sql(`select id from pedidos where numero_pedido = '${numero}' and tenant_id = '11111111-1111-4111-8111-111111111111'`);
    assert.equal(sql(`select status || ' ' || forma_pagamento || ' ' || total from pedidos where id = '${orderId}'`), `pago dinheiro ${total.toFixed(2)}`);
    const code = sql(`select p.qr_code from pessoas_ingresso p join itens_pedido i on i.id = p.item_pedido_id where i.pedido_id = '${orderId}'`);
    assert.match(code, /^[A-Z0-9]{12}$/);
    await page.locator('.post-sale-people code', { hasText: code }).waitFor();
    await artifact(page, 'checkout-post-sale.png');

    // "Baixar Comprovante": the PDF lands in Downloads/Velatto under the order's name, the host
    // opens it, and its QR code scans to the person's code.
    await page.getByRole('button', { name: 'Baixar Comprovante' }).click();
    const voucher = join(app.profile.root, 'Downloads', 'Velatto', `Voucher_${numero}_${day(0)}.pdf`);
    await eventually(async () => (await toastTexts(page)).some((t) => t.includes('Comprovante gerado')), { message: 'voucher notice', timeoutMs: 30000 });
    assert.ok((await toastTexts(page)).some((t) => t.includes('Voucher gerado com sucesso!')));
    assert.ok(existsSync(voucher), `${voucher} written`);
    assert.ok(app.profile.openerLog().includes(`file:${voucher}`));
    assert.match(execFileSync('pdftotext', [voucher, '-'], { encoding: 'utf8' }), new RegExp(`Pedido #${numero}`));
    const pages = mkdtempSync(join(tmpdir(), 'velatto-voucher-'));
    try {
      execFileSync('pdftoppm', ['-r', '200', '-png', voucher, join(pages, 'p')]);
      const scanned = readdirSync(pages).flatMap((name) =>
        execFileSync('zbarimg', ['-q', '--raw', join(pages, name)], { encoding: 'utf8' }).split('\n').filter(Boolean));
      assert.deepEqual(scanned, [code]);
    } finally {
      rmSync(pages, { recursive: true, force: true });
    }

    await page.getByRole('button', { name: 'Check-in de todos (1)' }).click();
    const confirm = page.getByRole('dialog', { name: 'Confirmar check-in de 1 pessoa?' });
    await confirm.getByRole('button', { name: 'Sim, fazer check-in' }).click();
    await confirm.waitFor({ state: 'detached' });
    await page.locator('.post-sale-done', { hasText: 'Check-in feito' }).waitFor();
    await eventually(async () => (await toastTexts(page)).some((t) => t.includes('Check-in de 1 pessoa(s) realizado!')), { message: 'check-in notice' });
    assert.equal(sql(`select bool_and(checkin_realizado) from pessoas_ingresso p join itens_pedido i on i.id = p.item_pedido_id where i.pedido_id = '${orderId}'`), 't');

    await page.getByRole('button', { name: /^Nova venda/ }).click();
    await title.waitFor({ state: 'detached' });
    await eventually(async () => (await snapshot(page, 'sale')).draft?.itens?.length === 0 || (await page.locator('.line').count()) === 0, { message: 'an empty sale' });
    assert.equal(await page.locator('.line').count(), 0);
  } finally {
    await app.stop();
    if (orderId) sql(`delete from pedidos where id = '${orderId}'`);
    sql(`update disponibilidade_ingresso set estoque_disponivel = ${stockBefore} where ${availability}`);
  }
});

test('a payment link is sent, opened and paid on its public page', async () => {
  const availability = `tipo_ingresso_id = '${kidsDayUse}' and data = '${day(1)}'`;
  const stockBefore = sql(`select estoque_disponivel from disponibilidade_ingresso where ${availability}`);
  const app = await openCounter();
  const { page } = app;
  let orderId;
  try {
    await pickDay(page, day(1));
    await addOne(page, kidsDayUse);
    await page.getByRole('radio', { name: /^Link de Pagamento/ }).click();
    await page.getByRole('button', { name: 'Gerar link e enviar' }).click();

    const title = page.locator('.post-sale-title');
    await title.waitFor({ timeout: 20000 });
    const numero = (await title.textContent()).replace('Pedido #', '');
    assert.match(await page.locator('.post-sale-kicker').textContent(), /Link de pagamento enviado/);
    assert.ok((await toastTexts(page)).includes('Link gerado com sucesso!'));
    orderId = sql(`select id from pedidos where numero_pedido = '${numero}' and tenant_id = '11111111-1111-4111-8111-111111111111'`);
    assert.equal(sql(`select status || ' ' || modo_cobranca from pedidos where id = '${orderId}'`), 'pendente link');

    // The address the operator sends: the local backend's public pay page, opened by the host.
    const url = await page.locator('#post-sale-link').inputValue();
    assert.match(url, new RegExp(`^${backendEnv().VELATTO_BACKEND_URL}/pagar/[^/?]+$`));
    await page.getByRole('button', { name: 'Abrir link' }).click();
    await eventually(async () => app.profile.openerLog().includes(url), { message: 'link opened' });

    // The customer pays there: the order is paid and the person gets a code.
    const shown = await fetch(url);
    assert.equal(shown.status, 200);
    assert.match(await shown.text(), new RegExp(numero));
    const paid = await fetch(url, { method: 'POST' });
    assert.equal(paid.status, 200);
    assert.equal(sql(`select status from pedidos where id = '${orderId}'`), 'pago');
    const code = sql(`select p.qr_code from pessoas_ingresso p join itens_pedido i on i.id = p.item_pedido_id where i.pedido_id = '${orderId}'`);
    assert.match(code, /^[A-Z0-9]{8,32}$/);
  } finally {
    await app.stop();
    if (orderId) sql(`delete from pedidos where id = '${orderId}'`);
    sql(`update disponibilidade_ingresso set estoque_disponivel = ${stockBefore} where ${availability}`);
  }
});
