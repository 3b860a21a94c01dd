import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
  await app.page.getByLabel('Email').waitFor();
});
after(async () => {
  await app?.stop();
});

async function waitForOpener(expected) {
  const deadline = Date.now() + 5000;
  while (Date.now() < deadline) {
    if (app.profile.openerLog().includes(expected)) return;
    await new Promise((r) => setTimeout(r, 50));
  }
  assert.fail(`opener never asked for ${expected}; got ${JSON.stringify(app.profile.openerLog())}`);
}

test('reload and browser shortcuts are cancelled while copy and paste keys pass', async () => {
  const { page } = app;
  await page.evaluate(() => {
    window.__marcador = 'mesma página';
    window.__teclas = [];
    window.addEventListener('keydown', (e) => window.__teclas.push([e.key, e.ctrlKey, e.defaultPrevented]));
  });
  await page.getByLabel('Email').click();
  for (const key of ['F5', 'Control+r', 'Control+p', 'Alt+ArrowLeft', 'Control+c', 'Control+v', 'Control+a']) {
    await page.keyboard.press(key);
  }
  await page.waitForTimeout(300);
  const { marcador, teclas } = await page.evaluate(() => ({ marcador: window.__marcador, teclas: window.__teclas }));
  assert.equal(marcador, 'mesma página');
  const prevented = Object.fromEntries(teclas.filter(([k]) => k !== 'Control' && k !== 'Alt').map(([k, ctrl, p]) => [`${ctrl ? 'Ctrl+' : ''}${k}`, p]));
  assert.deepEqual(prevented, {
    F5: true,
    'Ctrl+r': true,
    'Ctrl+p': true,
    ArrowLeft: true,
    'Ctrl+c': false,
    'Ctrl+v': false,
    'Ctrl+a': false,
  });
});

test('links to other sites go to the system browser and the page stays', async () => {
  const { page } = app;
  const before = page.url();
  await page.evaluate(() => {
    for (const [id, href] of [
      ['fora', 'https://example.com/ajuda?x=1'],
      ['email', 'mailto:contato@parque.com.br'],
      ['arquivo', 'file:///etc/hostname'],
    ]) {
      const a = document.createElement('a');
      a.id = id;
      a.href = href;
      a.textContent = id;
      document.body.appendChild(a);
    }
  });
  await page.click('#fora');
  await waitForOpener('https://example.com/ajuda?x=1');
  await page.click('#email');
  await waitForOpener('mailto:contato@parque.com.br');
  await page.click('#arquivo');
  await page.evaluate(() => window.open('https://example.org/nova-janela'));
  await waitForOpener('https://example.org/nova-janela');
  assert.equal(page.url(), before);
  assert.ok(!app.profile.openerLog().some((line) => line.includes('hostname')));
  assert.equal(app.browser.contexts()[0].pages().length, 1);
});

test('"Esqueci minha senha" opens the web panel', async () => {
  await app.page.getByText('Esqueci minha senha').click();
  await waitForOpener('https://app.velatto.com.br/esqueci-senha');
});

test('the context menu is kept only inside text fields', async () => {
  const outcome = await app.page.evaluate(() => {
    const fire = (el) => {
      const e = new MouseEvent('contextmenu', { bubbles: true, cancelable: true });
      el.dispatchEvent(e);
      return e.defaultPrevented;
    };
    return { campo: fire(document.getElementById('login-email')), fundo: fire(document.body) };
  });
  assert.deepEqual(outcome, { campo: false, fundo: true });
});
