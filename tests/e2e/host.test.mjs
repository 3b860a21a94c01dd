import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, bridgeCall } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.stop();
});

test('a client-side route serves the entry document with the page markup', async () => {
  const { page } = app;
  await page.goto('velatto://app/painel/vendas');
  // The document as served, before the page's scripts change its title for the route.
  const served = await page.evaluate(
    () =>
      new Promise((resolve, reject) => {
        const request = new XMLHttpRequest();
        request.open('GET', '/painel/vendas');
        request.onload = () => resolve(request.responseText);
        request.onerror = reject;
        request.send();
      }),
  );
  const doc = new DOMParserShim(served);
  assert.equal(doc.attr('html', 'lang'), 'pt-BR');
  assert.match(doc.attr('html', 'class'), /painel-fixo/);
  assert.equal(doc.title(), 'Velatto');
  assert.match(served, /<div id="root"><\/div>/);
  assert.match(doc.firstHeadElement(), /http-equiv="Content-Security-Policy"/);
  assert.match(doc.firstHeadElement(), /style-src 'self' 'unsafe-inline' https:\/\/fonts.googleapis.com;/);
  assert.equal(await page.evaluate(() => document.documentElement.classList.contains('painel-fixo')), true);
});

// Just enough of an HTML reader for the served entry document.
class DOMParserShim {
  constructor(html) {
    this.html = html;
  }
  attr(tag, name) {
    const open = this.html.match(new RegExp(`<${tag}\\b[^>]*>`, 'i'))?.[0] ?? '';
    return open.match(new RegExp(`${name}="([^"]*)"`))?.[1];
  }
  title() {
    return this.html.match(/<title>([^<]*)<\/title>/)?.[1];
  }
  firstHeadElement() {
    return this.html.match(/<head[^>]*>\s*(<[^>]+>)/i)?.[1] ?? '';
  }
}

test('the bridge answers app.info', async () => {
  const { page } = app;
  await page.goto('velatto://app/');
  const reply = await bridgeCall(page, 'app.info', {});
  assert.deepEqual(reply, {
    ok: true,
    data: { product: 'Velatto', version: '0.1.0', identifier: 'com.velatto.desktop' },
  });
});

test('unknown commands and malformed arguments are refused', async () => {
  const { page } = app;
  const unknown = await bridgeCall(page, 'fs.readFile', { path: '/etc/passwd' });
  assert.equal(unknown.ok, false);
  assert.equal(unknown.error.code, 'comando_desconhecido');
  const malformed = await page.evaluate(() => window.velatto.call('app.info', [1, 2, 3]));
  assert.equal(malformed.ok, false);
  assert.equal(malformed.error.code, 'argumento_invalido');
  // The bridge still works afterwards.
  assert.equal((await bridgeCall(page, 'app.info', {})).ok, true);
});

test('the policy blocks an injected inline script while inline styles apply', async () => {
  const { page } = app;
  await page.goto('velatto://app/');
  const outcome = await page.evaluate(async () => {
    const violations = [];
    document.addEventListener('securitypolicyviolation', (e) => violations.push(e.violatedDirective));
    const script = document.createElement('script');
    script.textContent = 'window.__injected = true;';
    document.body.appendChild(script);
    const box = document.createElement('div');
    box.setAttribute('style', 'width: 123px');
    document.body.appendChild(box);
    await new Promise((r) => setTimeout(r, 50));
    return { ran: window.__injected === true, width: box.getBoundingClientRect().width, violations };
  });
  assert.equal(outcome.ran, false);
  assert.ok(outcome.violations.some((d) => d.startsWith('script-src')));
  assert.equal(outcome.width, 123);
});

test('events from the core reach the page with their payload', async () => {
  const { page } = app;
  await page.goto('velatto://app/');
  const received = await page.evaluate(
    () =>
      new Promise((resolve) => {
        const off = window.velatto.on('toast', (payload) => {
          off();
          resolve(payload);
        });
        // Any command that publishes will do: a refused password change raises an error toast.
        window.velatto.call('session.changePassword', { novaSenha: 'x', confirmarSenha: 'y' });
      }),
  );
  assert.deepEqual(received, { kind: 'error', text: 'Preencha corretamente todos os campos' });
});

test('only our own documents get the bridge, and no second channel takes it over', async () => {
  const { page } = app;
  await page.goto('velatto://app/');
  // A second web channel on our page cannot take the transport over, and the bridge keeps
  // answering.
  const second = await page.evaluate(() => {
    const transport = qt.webChannelTransport;
    const handler = transport.onmessage;
    try {
      new QWebChannel(transport, () => {});
    } catch {
      // refused loudly where the channel's code is strict
    }
    try {
      qt.webChannelTransport = { send() {} };
    } catch {
      // likewise
    }
    return { handlerKept: transport.onmessage === handler, transportKept: qt.webChannelTransport === transport };
  });
  assert.deepEqual(second, { handlerKept: true, transportKept: true });
  assert.equal((await bridgeCall(page, 'app.info', {})).ok, true);

  for (const address of ['data:text/html,<p>fora</p>', 'about:blank']) {
    await page.goto(address);
    const exposed = await page.evaluate(() => ({
      transport: typeof qt !== 'undefined' && !!qt.webChannelTransport,
      bridge: typeof window.velatto,
    }));
    assert.deepEqual(exposed, { transport: false, bridge: 'undefined' }, address);
  }

  await page.goto('velatto://app/');
  assert.equal((await bridgeCall(page, 'app.info', {})).ok, true);
});

test('the web engine speaks Brazilian Portuguese', async () => {
  const { page } = app;
  await page.goto('velatto://app/');
  const locale = await page.evaluate(() => ({
    language: navigator.language,
    first: navigator.languages[0],
    number: (1234.5).toLocaleString(),
    date: new Date(2026, 11, 14).toLocaleDateString(),
  }));
  assert.deepEqual(locale, {
    language: 'pt-BR',
    first: 'pt-BR',
    number: '1.234,5',
    date: '14/12/2026',
  });
});
