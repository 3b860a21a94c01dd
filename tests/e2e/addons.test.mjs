// Combos and add-ons in the real window against the demo backend: a combo added from "Combos do
// dia", per-ticket add-ons (a per-order one, a banded one, and the zip line's mandatory one that
// joins by itself) and a stand-alone add-on, all priced by the core and summed in the totals.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { eventually } from './harness.mjs';
import { addOne, artifact, day, openCounter, passport, pickDay, snapshot, toastTexts, zipLine } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');
const reais = (text) => Number(text.replace(/[^\d,]/g, '').replace(',', '.'));

/** A Saturday past the demo's special first days (the zip line is sold on weekends). */
function quietSaturday() {
  for (let i = 5; i < 12; i++) if (new Date(`${day(i)}T12:00:00`).getDay() === 6) return day(i);
  throw new Error('no Saturday in a week');
}

test('a combo, per-ticket and stand-alone add-ons go into the cart at the core’s prices', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    const date = quietSaturday();
    await pickDay(page, date);
    const combos = page.getByRole('region', { name: 'Combos do dia' });
    await combos.waitFor();
    await combos.getByText('Pacotes com preço fechado. O combo entra no carrinho já dividido nos ingressos que o compõem.').waitFor();

    // The highlighted family combo comes first; two of them.
    const family = combos.locator('[data-combo]').first();
    assert.equal(await family.getAttribute('aria-label'), 'Família Feliz');
    await family.getByText('Destaque', { exact: true }).waitFor();
    await family.getByText('1 combo = 4 ingresso(s)').waitFor();
    await family.getByRole('button', { name: 'Aumentar' }).click();
    await eventually(async () => (await family.locator('.addon-qty').textContent()) === '2', { message: 'two combos' });
    const comboPrice = reais(await family.locator('.combo-price').textContent());
    await family.getByRole('button', { name: 'Adicionar' }).click();
    await eventually(async () => (await toastTexts(page)).includes('Família Feliz × 2 adicionado'), { message: 'combo toast' });
    const sale = await snapshot(page, 'sale');
    assert.deepEqual(
      sale.rascunho.itens.map((l) => [l.tipoIngressoNome, l.quantidade, l.combo?.comboNome]),
      [['Passaporte Parque', 4, 'Família Feliz'], ['Passaporte Parque', 4, 'Família Feliz']],
    );

    // The passport's add-ons: parking, once per order; two single floats.
    const group = page.locator(`[data-group="${passport}|${date}"]`);
    await group.getByRole('heading', { name: /Adicionais disponíveis/ }).waitFor();
    await group.getByText('Ofereça estes itens extras ao cliente').waitFor();
    const parking = group.locator('[data-addon="a1d00000-0000-4000-8000-000000000004"]');
    await parking.getByText('por pedido').waitFor();
    await parking.getByRole('button', { name: 'Adicionar' }).click();
    await parking.getByText('Adicionado · R$ 30,00').waitFor();
    const float = group.locator('[data-addon="a1d00000-0000-4000-8000-000000000006"]');
    await float.getByRole('button', { name: 'Aumentar Individual' }).click();
    await float.getByRole('button', { name: 'Aumentar Individual' }).click();
    await float.getByText('Subtotal').waitFor();
    await group.getByText('Total de Adicionais:').waitFor();
    await eventually(async () => (await group.locator('.addon-total strong').textContent()) === `+ ${money(30 + 2 * 50)}`, {
      message: 'group total',
    });

    // A zip-line ticket: its insurance is mandatory and joins by itself, one per person.
    await addOne(page, zipLine);
    let zipTicket;
    await eventually(async () => {
      zipTicket = (await snapshot(page, 'sale')).rascunho.itens.find((l) => l.tipoIngressoId === zipLine)?.precoTotal;
      return zipTicket !== undefined;
    }, { message: 'zip line added' });
    const zipGroup = page.locator(`[data-group="${zipLine}|${date}"]`);
    const insurance = zipGroup.locator('[data-addon="a1d00000-0000-4000-8000-000000000009"]');
    await insurance.getByText('Obrigatório').waitFor();
    await eventually(async () => (await insurance.getByRole('button', { name: 'Remover' }).count()) === 1, { message: 'mandatory insurance added' });
    assert.equal(await insurance.getByRole('button', { name: 'Remover' }).isDisabled(), true);

    // A stand-alone add-on of the day.
    const standalone = page.getByRole('region', { name: 'Adicionais avulsos' });
    await standalone.getByText('Vendidos sem ingresso').waitFor();
    await standalone.locator('[data-addon="a1d00000-0000-4000-8000-000000000010"]').click();
    await eventually(async () => (await snapshot(page, 'sale')).rascunho.adicionaisAvulsos?.length === 1, { message: 'stand-alone chosen' });

    const expected = comboPrice + 30 + 2 * 50 + zipTicket + 8 + 35;
    await eventually(async () => (await page.getByTestId('subtotal').textContent()) === money(expected), { message: `subtotal ${money(expected)}` });
    await artifact(page, 'addons-light.png');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await artifact(page, 'addons-dark.png');

    // Another day: the stand-alone add-on of this one leaves with a notice.
    await pickDay(page, day(1));
    await eventually(async () => (await toastTexts(page)).includes('Os adicionais avulsos de outra data saíram do carrinho.'), { message: 'day change notice' });
    assert.equal((await snapshot(page, 'sale')).rascunho.adicionaisAvulsos?.length ?? 0, 0);
  } finally {
    await app.stop();
  }
});
