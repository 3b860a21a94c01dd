#!/usr/bin/env node
// Cart edit to rendered screen, in the real window offscreen: for carts of 10 and 200 lines with
// participants, the time from a quantity change sent over the bridge until the page's DOM shows
// the new quantity (the budget's figure), and until the next animation frame after it (which
// also waits for the frame clock). Prints the median and p95 of each size. Run it on a quiet
// machine: other processes' load shows up directly in these figures.
//
// Usage: node bench/ui/run_cart_render_bench.mjs [--runs 40]
//   (build first; uses the backend of VELATTO_TEST_BACKEND_ENV or starts its own)
// Budget: 200 lines under 16 ms median (one frame).
import { execFileSync } from 'node:child_process';
import { existsSync, mkdtempSync } from 'node:fs';
import { tmpdir } from 'node:os';
import { join, resolve } from 'node:path';

const root = resolve(import.meta.dirname, '../..');
const runs = Number(process.argv[process.argv.indexOf('--runs') + 1] || 40) || 40;

let ownBackend = null;
if (!process.env.VELATTO_TEST_BACKEND_ENV || !existsSync(process.env.VELATTO_TEST_BACKEND_ENV)) {
  ownBackend = mkdtempSync(join(tmpdir(), 'velatto-bench-'));
  execFileSync(join(root, 'scripts/test-backend'), ['start', ownBackend, '--bin', join(root, 'build/bin/velatto-backend')], { stdio: 'inherit' });
  process.env.VELATTO_TEST_BACKEND_ENV = join(ownBackend, 'backend.env');
}

const { bridgeCall } = await import('../../tests/e2e/harness.mjs');
const { day, openCounter, passport, pickDay, snapshot } = await import('../../tests/e2e/sales.mjs');

function fail(message) {
  console.error(`cart render bench: ${message}`);
  process.exitCode = 1;
}

async function call(page, command, args) {
  const answer = await bridgeCall(page, command, args);
  if (!answer.ok) throw new Error(`${command}: ${answer.error.message}`);
  return answer.data;
}

// Grows the cart to `lines` lines of one passport each (every line has a participant).
async function fillCart(page, lines) {
  const current = (await snapshot(page, 'sale')).rascunho.itens.length;
  const ticket = (await snapshot(page, 'catalogue')).ingressos.find((t) => t.id === passport);
  if (!ticket.aberto) await call(page, 'catalogue.toggleTicket', { tipoIngressoId: passport });
  const lot = (await snapshot(page, 'catalogue')).ingressos.find((t) => t.id === passport).lotes[0].id;
  for (let i = current; i < lines; i++) {
    await call(page, 'catalogue.setLotQuantity', { loteId: lot, quantidade: 1 });
    const added = await call(page, 'catalogue.add', { data: ticket.data, tipoIngressoId: passport });
    if (added.status !== 'adicionado') throw new Error(`not added: ${JSON.stringify(added)}`);
  }
}

// Inside the page: change the first line's quantity and wait for the screen to show it.
async function measure(page, count) {
  return page.evaluate(async (count) => {
    const line = document.querySelector('.line');
    const quantity = () => line.querySelector('.line-quantity').textContent;
    const itemId = line.getAttribute('data-line');
    const times = [];
    for (let i = 0; i < count; i++) {
      const step = i % 2 === 0 ? 1 : -1;
      const expected = String(Number(quantity()) + step);
      const start = performance.now();
      const shown = new Promise((done) => {
        const observer = new MutationObserver(() => {
          if (quantity() === expected) {
            observer.disconnect();
            const rendered = performance.now();
            requestAnimationFrame(() => done([rendered, performance.now()]));
          }
        });
        observer.observe(line, { subtree: true, characterData: true, childList: true });
      });
      await window.velatto.call('sale.adjustQuantity', { itemId, passo: step });
      const [rendered, frame] = await shown;
      times.push([rendered - start, frame - start]);
    }
    return times;
  }, count);
}

function stats(times) {
  const sorted = [...times].sort((a, b) => a - b);
  const at = (q) => sorted[Math.min(sorted.length - 1, Math.floor(q * sorted.length))];
  return { median: at(0.5), p95: at(0.95) };
}

const app = await openCounter('gerente@parquedemo.com.br');
try {
  await pickDay(app.page, day(5));
  for (const size of [10, 200]) {
    await fillCart(app.page, size);
    await app.page.locator(`.line >> nth=${size - 1}`).waitFor();
    await measure(app.page, 5);  // warm-up
    const times = await measure(app.page, runs);
    const dom = stats(times.map(([rendered]) => rendered));
    const frame = stats(times.map(([, next]) => next));
    console.log(
      `${String(size).padStart(3)} lines: rendered median ${dom.median.toFixed(1)} ms, p95 ${dom.p95.toFixed(1)} ms; ` +
        `next frame median ${frame.median.toFixed(1)} ms (${runs} edits)`,
    );
    if (size === 200 && dom.median >= 16) fail(`200 lines over one frame (${dom.median.toFixed(1)} ms)`);
  }
} catch (e) {
  fail(e.stack ?? String(e));
} finally {
  await app.stop();
  if (ownBackend) execFileSync(join(root, 'scripts/test-backend'), ['stop', ownBackend], { stdio: 'inherit' });
}
