import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, spawnApp, freePort } from './harness.mjs';

test('a second start hands its arguments to the running window and leaves at once', async () => {
  const app = await launchApp();
  try {
    const secondPort = await freePort();
    const second = spawnApp(app.profile, { QTWEBENGINE_REMOTE_DEBUGGING: `127.0.0.1:${secondPort}` }, [
      '--abrir',
      'pedido 42',
    ]);
    const timer = setTimeout(() => second.kill('SIGKILL'), 15000);
    const { code } = await second.exited;
    clearTimeout(timer);
    assert.equal(code, 0, second.output);

    // The running instance received the message; the second never opened a web view.
    const deadline = Date.now() + 5000;
    while (!app.child.output.includes('second instance') && Date.now() < deadline) {
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.match(app.child.output, /second instance from \/\S* .*--abrir pedido 42/);
    await assert.rejects(fetch(`http://127.0.0.1:${secondPort}/json/version`));
    assert.equal(app.browser.contexts()[0].pages().length, 1);
  } finally {
    await app.stop();
  }
});

test('a stale lock left by a dead owner does not stop the next start', async () => {
  const first = await launchApp();
  first.child.kill('SIGKILL');
  await first.child.exited;
  await first.browser.close().catch(() => {});
  const again = await launchApp({ profile: first.profile });
  try {
    assert.equal(await again.page.evaluate(() => typeof window.velatto), 'object');
  } finally {
    await again.stop();
  }
});
