// The shell at the counter in the real window: the logo follows the theme (the system's too), the
// user menu is worked from the keyboard, toasts leave the header's controls free, and the login
// form is ready to type after a sign-out.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { bridgeCall, eventually, launchApp, signIn } from './harness.mjs';

const white = '/logo_branca_svg.svg';
const coloured = '/logo_colorida_svg.svg';

async function signedIn() {
  const app = await launchApp();
  await app.page.getByLabel('Email').waitFor({ timeout: 15000 });
  await signIn(app.page, 'operador@parquedemo.com.br');
  await app.page.getByTestId('tenant-nome').waitFor({ timeout: 15000 });
  return app;
}

/** The logo's address and whether the page is dark, read in one go. */
function drawn(page) {
  return page.evaluate(() => ({
    logo: document.querySelector('.shell-logo img')?.getAttribute('src'),
    dark: document.documentElement.classList.contains('dark'),
  }));
}

test('the header logo follows every theme switch and, on "Sistema", the system setting', async () => {
  const app = await signedIn();
  try {
    const { page } = app;
    const cdp = await page.context().newCDPSession(page);
    const system = (value) => cdp.send('Emulation.setEmulatedMedia', { features: [{ name: 'prefers-color-scheme', value }] });
    await system('light');

    const themeButton = page.locator('button[title^="Tema:"]');
    // Starts on "sistema" (light here), then each click: light → dark → system.
    assert.deepEqual(await drawn(page), { logo: coloured, dark: false });
    for (const expected of [
      { title: 'Tema: claro', logo: coloured, dark: false },
      { title: 'Tema: escuro', logo: white, dark: true },
      { title: 'Tema: sistema', logo: coloured, dark: false },
    ]) {
      await themeButton.click();
      assert.equal(await themeButton.getAttribute('title'), expected.title);
      assert.deepEqual(await drawn(page), { logo: expected.logo, dark: expected.dark });
    }

    await system('dark');
    await eventually(async () => (await drawn(page)).dark, { message: 'the system turning dark' });
    assert.deepEqual(await drawn(page), { logo: white, dark: true });
    await system('light');
    await eventually(async () => !(await drawn(page)).dark, { message: 'the system turning light' });
    assert.deepEqual(await drawn(page), { logo: coloured, dark: false });
  } finally {
    await app.stop();
  }
});

test('toasts open below the header and can be closed', async () => {
  const app = await signedIn();
  try {
    const { page } = app;
    // A refused password change raises an error toast from the core.
    await bridgeCall(page, 'session.changePassword', { novaSenha: 'x', confirmarSenha: 'y' });
    const toast = page.getByRole('alert').filter({ hasText: 'Preencha corretamente todos os campos' });
    await toast.waitFor({ timeout: 15000 });

    const header = await page.locator('.shell-header').boundingBox();
    const box = await toast.boundingBox();
    assert.ok(box.y >= header.y + header.height, `toast at ${box.y}, header ends at ${header.y + header.height}`);
    // Every control of the header is the topmost element under its own centre.
    const covered = await page.evaluate(() =>
      Array.from(document.querySelectorAll('.shell-header button, .shell-header a'))
        .filter((el) => {
          const r = el.getBoundingClientRect();
          const top = document.elementFromPoint(r.left + r.width / 2, r.top + r.height / 2);
          return !(top && el.contains(top));
        })
        .map((el) => el.outerHTML.slice(0, 80)),
    );
    assert.deepEqual(covered, []);

    // The open user menu rises above the toast in the same corner.
    await page.getByRole('button', { name: 'Olívia Operadora' }).click();
    const sair = page.getByRole('menuitem', { name: 'Sair' });
    const sairBox = await sair.boundingBox();
    const onTop = await page.evaluate(
      ([x, y]) => document.elementFromPoint(x, y)?.textContent?.trim(),
      [sairBox.x + sairBox.width / 2, sairBox.y + sairBox.height / 2],
    );
    assert.equal(onTop, 'Sair');
    await page.keyboard.press('Escape');

    await toast.getByRole('button', { name: 'Fechar aviso' }).click();
    await toast.waitFor({ state: 'detached', timeout: 2000 });
  } finally {
    await app.stop();
  }
});

test('the user menu from the keyboard: signing out leaves the e-mail field ready to type', async () => {
  const app = await signedIn();
  try {
    const { page } = app;
    const menuButton = page.getByRole('button', { name: 'Olívia Operadora' });
    assert.equal(await menuButton.getAttribute('aria-haspopup'), 'menu');
    assert.equal(await menuButton.getAttribute('aria-expanded'), 'false');
    const focused = () => page.evaluate(() => document.activeElement?.textContent?.trim() ?? '');

    await menuButton.focus();
    await page.keyboard.press('Enter');
    await page.getByRole('menu').waitFor();
    assert.equal(await menuButton.getAttribute('aria-expanded'), 'true');
    assert.equal(await focused(), 'Perfil');
    await page.keyboard.press('ArrowDown');
    assert.equal(await focused(), 'Abrir painel completo');
    await page.keyboard.press('Escape');
    assert.equal(await page.getByRole('menu').count(), 0);
    assert.equal(await page.evaluate(() => document.activeElement?.getAttribute('aria-haspopup')), 'menu');

    // Space opens it again; up from the first item wraps to "Sair", and Enter signs out.
    await page.keyboard.press(' ');
    await page.getByRole('menu').waitFor();
    await page.keyboard.press('ArrowUp');
    assert.equal(await focused(), 'Sair');
    await page.keyboard.press('Enter');
    await page.getByRole('heading', { name: 'Entrar no painel' }).waitFor({ timeout: 15000 });
    await eventually(() => page.evaluate(() => document.activeElement?.id === 'login-email').catch(() => false), {
      message: 'the e-mail field focused after sign-out',
    });
    // Typing goes straight into the form.
    await page.keyboard.type('operador@parquedemo.com.br');
    assert.equal(await page.getByLabel('Email').inputValue(), 'operador@parquedemo.com.br');
  } finally {
    await app.stop();
  }
});
