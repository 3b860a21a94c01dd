// Helpers of the sales-screen suites: a signed-in counter with a customer, days of the demo
// catalogue relative to today, and the core's snapshots.
import { mkdirSync } from 'node:fs';
import { join } from 'node:path';
import { chooseCustomerBySearch } from './customers.mjs';
import { bridgeCall, buildDir, eventually, launchApp, signIn } from './harness.mjs';

export const demoCustomer = {
  id: 'e0000000-0000-4000-8000-000000000006',
  email: 'cliente@parquedemo.com.br',
  user_metadata: { nome: 'Carlos', sobrenome: 'Cliente', cpf: '52998224725' },
};

export const passport = 'd2000000-0000-4000-8000-000000000001';
export const zipLine = 'd2000000-0000-4000-8000-000000000002';
export const boat = 'd2000000-0000-4000-8000-000000000003';
export const kidsDayUse = 'd2000000-0000-4000-8000-000000000004';

/** yyyy-MM-dd of today + `offset` days on this machine's calendar. */
export function day(offset = 0) {
  const d = new Date();
  d.setDate(d.getDate() + offset);
  const pad = (n) => String(n).padStart(2, '0');
  return `${d.getFullYear()}-${pad(d.getMonth() + 1)}-${pad(d.getDate())}`;
}

/** The next Saturday from today (today when it is one). */
export function nextSaturday() {
  for (let i = 0; i < 7; i++) if (new Date(`${day(i)}T12:00:00`).getDay() === 6) return day(i);
  throw new Error('no Saturday in a week');
}

export async function snapshot(page, name) {
  const answer = await bridgeCall(page, `${name}.snapshot`, {});
  if (!answer.ok) throw new Error(`${name}.snapshot: ${JSON.stringify(answer.error)}`);
  return answer.data;
}

/**
 * The program signed in as `email` on the sales screen with the demo customer chosen (the
 * customer search has its own suite) and tickets as the kind of sale.
 */
export async function openCounter(email = 'operador@parquedemo.com.br', options = {}) {
  const app = await launchApp(options);
  const { page } = app;
  await page.setViewportSize?.({ width: 1500, height: 1000 }).catch(() => {});
  await signIn(page, email);
  await page.getByTestId('tenant-nome').waitFor({ timeout: 15000 });
  await chooseCustomer(page);
  return app;
}

/** On the signed-in sales screen: the demo customer and tickets as the kind of sale. */
export async function chooseCustomer(page) {
  await eventually(async () => (await snapshot(page, 'catalogue')).ativo && !(await snapshot(page, 'catalogue')).loadingCalendario, {
    message: 'catalogue loaded',
  });
  await chooseCustomerBySearch(page, { id: demoCustomer.id, busca: '529.982.247' });
  const tickets = page.getByRole('radio', { name: /^Ingressos/ });
  await tickets.waitFor();
  await tickets.click();
  await page.getByRole('heading', { name: /Ingressos$/ }).waitFor();
}

/** Picks a day on the calendar and waits for its tickets. */
export async function pickDay(page, date) {
  const month = date.slice(0, 7);
  for (let i = 0; i < 13 && (await snapshot(page, 'catalogue')).mes.chave !== month; i++) {
    await page.getByRole('button', { name: 'Próximo mês' }).click();
  }
  await page.locator(`[data-day="${date}"]`).click();
  await eventually(async () => {
    const c = await snapshot(page, 'catalogue');
    return c.dataSelecionada === date && !c.loadingIngressos;
  }, { message: `tickets of ${date}` });
}

/** Opens a ticket's card on the selected day. */
export async function openTicket(page, ticketId) {
  await page.locator(`[data-ticket="${ticketId}"] .ticket-head`).click();
  await page.locator(`[data-ticket="${ticketId}"] .ticket-lots`).waitFor();
}

/** Adds one ticket of the first lot of a ticket on the selected day. */
export async function addOne(page, ticketId) {
  await openTicket(page, ticketId);
  const card = page.locator(`[data-ticket="${ticketId}"]`);
  await card.getByRole('button', { name: 'Aumentar' }).first().click();
  await card.getByRole('button', { name: 'Adicionar' }).click();
  await page.locator('.line').first().waitFor();
}

/** The total due once the promotions settled on it (their run follows each change of the cart). */
export async function settledTotal(page) {
  let total;
  await eventually(async () => {
    const sale = await snapshot(page, 'sale');
    total = (await snapshot(page, 'charge')).total;
    return !sale.promotionsPending && total === sale.totals.totalDue;
  }, { message: 'promotions settled' });
  return total;
}

export async function toastTexts(page) {
  return page.locator('.toast').allTextContents();
}

/** Saves a screenshot under build/test-artifacts. */
export async function artifact(page, name) {
  const folder = join(buildDir, 'test-artifacts');
  mkdirSync(folder, { recursive: true });
  await page.screenshot({ path: join(folder, name), fullPage: true });
}

export { launchApp };
