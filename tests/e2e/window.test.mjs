// The window frame follows the page's theme, and the window reopens where it was left.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { existsSync, mkdirSync, readFileSync, writeFileSync } from 'node:fs';
import { join } from 'node:path';
import { bridgeCall, eventually, launchApp, makeProfile } from './harness.mjs';

function frameLog(profile) {
  const path = join(profile.root, 'frame.log');
  return existsSync(path) ? readFileSync(path, 'utf8').split('\n').filter(Boolean) : [];
}

test('the frame follows the theme and an unrelated class change calls nothing', async () => {
  const profile = makeProfile();
  const app = await launchApp({ profile, env: { VELATTO_FRAME_LOG: join(profile.root, 'frame.log') } });
  try {
    const { page } = app;
    // At start the system prefers light: light variant, coloured glyph.
    await eventually(() => frameLog(profile).length === 1, { message: 'the first theme call' });
    assert.match(frameLog(profile)[0], /^escuro=0 fundo=#[0-9a-f]{6} texto=#[0-9a-f]{6} icone=colorido$/);

    await page.evaluate(() => {
      document.documentElement.classList.add('dark');
      document.documentElement.classList.remove('light');
    });
    await eventually(() => frameLog(profile).length === 2, { message: 'the dark theme call' });
    const [light, dark] = frameLog(profile);
    assert.match(dark, /^escuro=1 fundo=#[0-9a-f]{6} texto=#[0-9a-f]{6} icone=branco$/);
    assert.notEqual(dark.split(' ')[1], light.split(' ')[1]);

    await page.evaluate(() => document.documentElement.classList.add('alguma-outra-classe'));
    await page.waitForTimeout(400);
    assert.equal(frameLog(profile).length, 2);

    // A colour without three numbers is refused and changes nothing.
    const refused = await bridgeCall(page, 'aplicar_tema_janela', { escuro: true, fundo: [], texto: [1, 2, 3] });
    assert.equal(refused.ok, false);
    assert.equal(refused.error.code, 'argumento_invalido');
    assert.equal(frameLog(profile).length, 2);
  } finally {
    await app.stop();
  }
});

test('the window state is saved on exit and restored at the next start', async () => {
  const profile = makeProfile();
  const stateFile = join(profile.env.XDG_CONFIG_HOME, 'com.velatto.desktop', '.window-state.json');
  const first = await launchApp({ profile });
  await first.stop({ keepProfile: true });
  const saved = JSON.parse(readFileSync(stateFile, 'utf8'));
  assert.equal(saved.principal.maximized, true);
  for (const field of ['width', 'height', 'x', 'y', 'prev_x', 'prev_y', 'visible', 'decorated', 'fullscreen'])
    assert.ok(field in saved.principal, field);

  mkdirSync(join(profile.env.XDG_CONFIG_HOME, 'com.velatto.desktop'), { recursive: true });
  writeFileSync(
    stateFile,
    JSON.stringify({
      principal: { width: 1200, height: 700, x: 0, y: 0, prev_x: 0, prev_y: 0, maximized: false, visible: true, decorated: true, fullscreen: false },
    }),
  );
  const second = await launchApp({ profile });
  try {
    const size = await eventually(
      () => second.page.evaluate(() => (window.innerWidth === 1200 ? [window.innerWidth, window.innerHeight] : null)),
      { message: 'the restored size' },
    );
    assert.deepEqual(size, [1200, 700]);
  } finally {
    await second.stop();
  }
});
