// The discount dialog in the real window against the demo backend: a refused and an applied
// coupon, the manual discount within the operator's limit, and the totals that follow.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually } from './harness.mjs';
import { artifact, boat, day, openCounter, openTicket, pickDay, snapshot, toastTexts } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');

test('a coupon and a manual discount through the dialog', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    await pickDay(page, day(1));
    // One adult boat ride, R$ 35,00.
    await openTicket(page, boat);
    await page.locator(`[data-ticket="${boat}"]`).getByLabel('Quantidade de Adulto').fill('1');
    await page.locator(`[data-ticket="${boat}"]`).getByRole('button', { name: 'Adicionar' }).click();
    await eventually(async () => (await page.getByTestId('subtotal').textContent()) === money(35), { message: 'subtotal R$ 35,00' });

    await page.getByRole('button', { name: 'Adicionar desconto' }).click();
    const dialog = page.getByRole('dialog', { name: 'Descontos disponíveis hoje' });
    await dialog.waitFor();
    assert.ok(await dialog.getByText('Nenhum desconto aplicado neste pedido.').isVisible());

    await dialog.getByRole('tab', { name: /^Cupons/ }).click();
    const field = dialog.getByLabel('Cupom de desconto');
    await field.pressSequentially('expirado');
    assert.equal(await field.inputValue(), 'EXPIRADO');
    await field.press('Enter');
    await eventually(async () => (await toastTexts(page)).includes('Cupom expirado'), { message: 'the refusal of the backend' });
    assert.equal((await snapshot(page, 'sale')).rascunho.cupomAplicado, null);

    await field.fill('');
    await field.pressSequentially('bemvindo10');
    await dialog.getByRole('button', { name: 'Aplicar', exact: true }).click();
    await eventually(async () => (await toastTexts(page)).includes('Cupom aplicado com sucesso!'), { message: 'coupon applied' });
    await dialog.getByText('Cupom BEMVINDO10', { exact: true }).waitFor();
    // 10 % of the tickets, within its R$ 30,00 cap.
    await eventually(async () => (await page.getByTestId('total').textContent()) === money(31.5), { message: 'total after the coupon' });

    await dialog.getByRole('tab', { name: 'Manual' }).click();
    // The operator's group allows 10 % of the subtotal.
    await dialog.getByText('Limite: R$ 3,50 (10%)').waitFor();
    await dialog.getByLabel('Desconto manual (R$)').fill('2');
    await eventually(async () => (await page.getByTestId('total').textContent()) === money(29.5), { message: 'total after the manual discount' });
    const totals = (await snapshot(page, 'sale')).totals;
    assert.equal(totals.coupon, 3.5);
    assert.equal(totals.manual, 2);

    await dialog.getByRole('tab', { name: /^Aplicadas/ }).click();
    await dialog.getByText('Descontos Aplicados').waitFor();
    assert.ok((await dialog.textContent()).includes('-R$ 3,50'));
    await artifact(page, 'discount-dialog-light.png');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await artifact(page, 'discount-dialog-dark.png');
    await page.keyboard.press('Escape');
    await dialog.waitFor({ state: 'detached' });
    await page.getByRole('button', { name: 'Gerenciar' }).waitFor();
  } finally {
    await app.stop();
  }
});
