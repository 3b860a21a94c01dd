// The sales screen in the real window against the demo backend: building a ticket cart with
// participants, the kind of sale, forced sales, the leave guard, the saved draft and the keyboard.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCall, eventually } from './harness.mjs';
import { addOne, artifact, boat, day, nextSaturday, openCounter, openTicket, passport, pickDay, snapshot, toastTexts, zipLine } from './sales.mjs';

const money = (reais) => new Intl.NumberFormat('pt-BR', { style: 'currency', currency: 'BRL' }).format(reais).replace(/\u00a0/g, ' ');

test('an operator builds a ticket cart with participants', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    const tomorrow = day(1);
    await pickDay(page, tomorrow);
    await openTicket(page, passport);
    const card = page.locator(`[data-ticket="${passport}"]`);
    // Five passports are left tomorrow: the lots share them.
    await card.getByLabel('Quantidade de Meia-entrada').fill('1');
    await card.getByRole('button', { name: 'Aumentar' }).nth(2).click();
    await card.getByRole('button', { name: 'Aumentar' }).nth(2).click();
    await card.getByLabel('Quantidade de Infantil').fill('9');
    await eventually(async () => (await card.getByLabel('Quantidade de Infantil').inputValue()) === '2', { message: 'clamped to the stock left' });
    await card.getByLabel('Quantidade de Infantil').fill('0');
    await eventually(async () => (await card.locator('.ticket-foot').textContent()).includes('3 ingressos selecionados'), { message: 'summary of the chosen lots' });

    const lots = (await snapshot(page, 'catalogue')).ingressos.find((t) => t.id === passport).lotes;
    const price = (name) => lots.find((l) => l.nome === name).preco;
    await card.getByRole('button', { name: 'Adicionar' }).click();
    await page.getByRole('heading', { name: 'Itens do pedido (2)' }).waitFor();
    const toasts = await toastTexts(page);
    assert.ok(toasts.includes('Passaporte Parque × 1 adicionado'), toasts.join(' | '));
    assert.ok(toasts.includes('Passaporte Parque × 2 adicionado'), toasts.join(' | '));
    const expected = price('Meia-entrada') + 2 * price('Inteira');
    await eventually(async () => (await page.getByTestId('subtotal').textContent()) === money(expected), { message: `subtotal ${money(expected)}` });

    // The whole-ticket line: one more, then back.
    const inteira = page.locator('.line').filter({ hasText: 'Passaporte Parque · Inteira' });
    await inteira.getByRole('button', { name: 'Aumentar quantidade' }).click();
    await eventually(async () => (await inteira.locator('.person').count()) === 3, { message: 'a third participant' });
    await inteira.getByRole('button', { name: 'Diminuir quantidade' }).click();
    await eventually(async () => (await inteira.locator('.person').count()) === 2, { message: 'back to two' });

    // Participants with their masks; the core keeps digits and ISO days.
    const first = inteira.locator('.person').first();
    await first.getByLabel(/Nome Completo/).fill('Maria da Silva');
    await first.getByLabel(/CPF/).pressSequentially('52998224725');
    await first.getByLabel(/Data de Aniversário/).pressSequentially('17051990');
    assert.equal(await first.getByLabel(/CPF/).inputValue(), '529.982.247-25');
    assert.equal(await first.getByLabel(/Data de Aniversário/).inputValue(), '17/05/1990');
    await eventually(async () => {
      const sale = await snapshot(page, 'sale');
      const line = sale.rascunho.itens.find((l) => l.loteNome === 'Inteira');
      const person = sale.rascunho.pessoas.find((p) => p.itemId === line.itemId && p.index === 0);
      return person.cpf === '52998224725' && person.dataNascimento === '1990-05-17' && person.nome === 'Maria da Silva';
    }, { message: 'participant stored by the core' });

    // Removing the other line keeps this one's data.
    await page.getByRole('button', { name: 'Remover Passaporte Parque' }).first().click();
    await page.getByRole('heading', { name: 'Itens do pedido (1)' }).waitFor();
    assert.equal(await page.locator('.line').first().getByLabel(/Nome Completo/).first().inputValue(), 'Maria da Silva');
    assert.equal(await page.locator('.line').first().getByLabel(/CPF/).first().inputValue(), '529.982.247-25');

    // The zip line's own form asks a phone in its mask.
    await pickDay(page, nextSaturday());
    await openTicket(page, zipLine);
    await page.locator(`[data-ticket="${zipLine}"]`).getByRole('button', { name: 'Aumentar' }).click();
    await page.locator(`[data-ticket="${zipLine}"]`).getByRole('button', { name: 'Adicionar' }).click();
    const zip = page.locator('.line').filter({ hasText: 'Tirolesa Radical' });
    await zip.waitFor();
    await zip.getByLabel(/Telefone de emergência/).pressSequentially('11999998888');
    assert.equal(await zip.getByLabel(/Telefone de emergência/).inputValue(), '(11) 99999-8888');
    assert.match(await zip.locator('label', { hasText: 'CPF' }).textContent(), /CPF \*/);
    await artifact(page, 'sales-screen-light.png');
    await page.evaluate(() => document.documentElement.classList.add('dark'));
    await artifact(page, 'sales-screen-dark.png');
  } finally {
    await app.stop();
  }
});

test('switching the kind of sale asks before it empties the cart', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    await pickDay(page, day(3));
    await addOne(page, passport);
    await page.getByRole('heading', { name: 'Itens do pedido (1)' }).waitFor();

    await page.getByRole('radio', { name: /^Hospedagem/ }).click();
    const question = page.getByRole('dialog');
    await question.getByText('Trocar de produto vai limpar o carrinho atual. Continuar?').waitFor();
    await question.getByRole('button', { name: 'Cancelar' }).click();
    assert.equal(await page.getByRole('heading', { name: 'Itens do pedido (1)' }).count(), 1);

    await page.getByRole('radio', { name: /^Hospedagem/ }).click();
    await page.getByRole('dialog').getByRole('button', { name: 'Trocar' }).click();
    await page.getByText('Informe check-in e check-out para listar acomodações disponíveis.').waitFor();
    assert.equal((await snapshot(page, 'sale')).rascunho.itens.length, 0);

    await page.getByRole('radio', { name: /^Ingressos/ }).click();
    await page.getByRole('heading', { name: '3. Ingressos' }).waitFor();
  } finally {
    await app.stop();
  }
});

test('a closed ticket is refused for the operator and forced with a reason by the manager', async () => {
  let app = await openCounter();
  try {
    const { page } = app;
    await pickDay(page, day(0));
    await openTicket(page, boat);
    await page.locator(`[data-ticket="${boat}"]`).getByLabel('Quantidade de Adulto').fill('1');
    await page.locator(`[data-ticket="${boat}"]`).getByRole('button', { name: 'Adicionar' }).click();
    await page.getByRole('alert').filter({ hasText: 'Vendas encerradas para esta data.' }).waitFor();
    assert.equal((await snapshot(page, 'sale')).rascunho.itens.length, 0);
  } finally {
    await app.stop();
  }

  app = await openCounter('gerente@parquedemo.com.br');
  try {
    const { page } = app;
    await pickDay(page, day(0));
    await openTicket(page, boat);
    await page.locator(`[data-ticket="${boat}"]`).getByLabel('Quantidade de Adulto').fill('2');
    await page.locator(`[data-ticket="${boat}"]`).getByRole('button', { name: 'Adicionar' }).click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Vender ingresso bloqueado' }).waitFor();
    await dialog.getByText('Vendas encerradas por horário.').waitFor();
    const confirm = dialog.getByRole('button', { name: 'Confirmar override' });
    const reasons = dialog.getByLabel('Motivo do override *', { exact: true });
    await reasons.selectOption({ label: 'Outros' });
    await dialog.getByLabel('Motivo do override * (outro)').pressSequentially('Atraso');
    await dialog.getByText('Mínimo de 10 caracteres (6/10)').waitFor();
    assert.equal(await confirm.isDisabled(), true);
    await reasons.selectOption({ label: 'Grupo escolar confirmado' });
    await eventually(async () => !(await confirm.isDisabled()), { message: 'a listed reason confirms' });
    await confirm.click();
    await page.getByRole('heading', { name: 'Itens do pedido (1)' }).waitFor();
    const sale = await snapshot(page, 'sale');
    assert.deepEqual(sale.rascunho.overrides[`${boat}|${day(0)}`], { estoque: false, encerramento: true, motivo: 'Grupo escolar confirmado' });
  } finally {
    await app.stop();
  }
});

test('unsaved work: links and closing the window ask, a reload restores the sale', async () => {
  const app = await openCounter();
  const { page } = app;
  try {
    await pickDay(page, day(3));
    await addOne(page, passport);
    await page.locator('.line').getByLabel(/Nome Completo/).first().fill('Ana Souza');
    await eventually(async () => (await snapshot(page, 'sale')).leaveGuard, { message: 'unsaved work' });

    // A link inside the page.
    const path = new URL(page.url()).pathname;
    await page.evaluate(() => {
      const a = document.createElement('a');
      a.href = '/painel/pedidos';
      a.id = 'link-painel';
      a.textContent = 'Painel';
      document.querySelector('.sales-main').appendChild(a);
    });
    await page.locator('#link-painel').click();
    const dialog = page.getByRole('dialog');
    await dialog.getByRole('heading', { name: 'Sair sem salvar?' }).waitFor();
    await dialog.getByText('Você tem alterações não salvas nesta venda. Se sair agora, vai perder o que preencheu até aqui.').waitFor();
    await dialog.getByRole('button', { name: 'Continuar editando' }).click();
    assert.equal(new URL(page.url()).pathname, path);

    // Closing the window (as its title bar does) asks the same question.
    await bridgeCall(page, 'app.closeWindow', { semSalvar: false });
    await dialog.getByRole('heading', { name: 'Sair sem salvar?' }).waitFor();
    await dialog.getByRole('button', { name: 'Continuar editando' }).click();
    assert.equal(app.child.exitCode, null);

    // A reload brings the sale back with a notice; the day is not selected again.
    await page.waitForTimeout(600);  // the copy is written 450 ms after the last change
    await page.reload();
    await page.getByText('Restauramos alterações não salvas desta tela — confira antes de salvar.').waitFor({ timeout: 15000 });
    await page.getByRole('heading', { name: 'Itens do pedido (1)' }).waitFor();
    assert.equal(await page.locator('.line').getByLabel(/Nome Completo/).first().inputValue(), 'Ana Souza');
    assert.equal((await snapshot(page, 'catalogue')).dataSelecionada, null);

    // Leaving without saving closes the program.
    await bridgeCall(page, 'app.closeWindow', { semSalvar: false });
    // The window may be gone before the click returns.
    await dialog.getByRole('button', { name: 'Sair sem salvar' }).click({ noWaitAfter: true }).catch(() => {});
    const exit = await Promise.race([app.child.exited, new Promise((r) => setTimeout(() => r('still running'), 15000))]);
    assert.notEqual(exit, 'still running');
  } finally {
    await app.stop();
  }
});

test('the whole sale is reachable from the keyboard', async () => {
  const app = await openCounter();
  const { page } = app;
  const focused = () => page.evaluate(() => ({ id: document.activeElement?.id ?? '', day: document.activeElement?.getAttribute('data-day') ?? '', cls: document.activeElement?.className ?? '' }));
  try {
    await page.keyboard.press('F1');
    await page.getByRole('dialog').getByRole('heading', { name: 'Atalhos' }).waitFor();
    await page.keyboard.press('Escape');
    await eventually(async () => (await page.getByRole('dialog').count()) === 0, { message: 'help closed' });

    await page.keyboard.press('F4');
    assert.equal((await focused()).day, day(0));
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    await page.keyboard.press('ArrowRight');
    assert.equal((await focused()).day, day(3));
    await page.keyboard.press('Enter');
    await eventually(async () => {
      const c = await snapshot(page, 'catalogue');
      return c.dataSelecionada === day(3) && !c.loadingIngressos && c.ingressos.length > 0;
    }, { message: 'day chosen by keyboard' });

    await page.keyboard.press('F6');
    assert.match((await focused()).cls, /ticket-head/);
    await page.keyboard.press('Enter');
    await page.locator('.ticket-lots').waitFor();
    // To the first lot's quantity, then two up and Enter adds.
    for (let i = 0; i < 6 && !(await focused()).id.startsWith('qtd-'); i++) await page.keyboard.press('Tab');
    assert.match((await focused()).id, /^qtd-/);
    await page.keyboard.press('ArrowUp');
    await page.keyboard.press('ArrowUp');
    await eventually(async () => (await page.locator('.ticket-foot').textContent()).includes('2 ingressos selecionados'), { message: 'two chosen' });
    await page.keyboard.press('Enter');
    await eventually(async () => (await snapshot(page, 'sale')).rascunho.itens.length === 1, { message: 'added by keyboard' });

    // Tab reaches the first participant's name.
    for (let i = 0; i < 40 && !(await focused()).id.endsWith('-nome'); i++) await page.keyboard.press('Tab');
    assert.match((await focused()).id, /-0-nome$/);
    await page.keyboard.type('João Pereira');
    await eventually(async () => (await snapshot(page, 'sale')).rascunho.pessoas[0].nome === 'João Pereira', { message: 'name typed' });
  } finally {
    await app.stop();
  }
});
