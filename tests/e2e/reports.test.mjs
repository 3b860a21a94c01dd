// Error reports as they reach the reporting service: the signed-in operator's context and tenant,
// and no customer data.
import { test, before, after } from 'node:test';
import assert from 'node:assert/strict';
import { randomUUID } from 'node:crypto';
import { launchApp, bridgeCall, signIn, sql, eventually, backendEnv } from './harness.mjs';

let app;
before(async () => {
  app = await launchApp();
});
after(async () => {
  await app?.stop();
});

test('a report carries the tenant and operator context and masks customer data', { skip: !backendEnv().VELATTO_SENTRY_DSN }, async () => {
  const { page } = app;
  await signIn(page, 'operador@parquedemo.com.br');
  await page.waitForURL(/\/painel/);
  // Inside the program the tenant state is empty until an address names the park (the staff
  // profile carries it for everything else); the report context follows the tenant state.
  await page.goto('velatto://app/painel/vendas?tenant=parque-demo');
  const marker = randomUUID().slice(0, 8);
  const message = `falha ${marker} para 123.456.789-09, ana.souza@example.com, (11) 98765-4321`;
  // Once the tenant has loaded, a page error is reported with its context.
  await eventually(async () => {
    await bridgeCall(page, 'log.pageError', { tipo: 'onerror', error: { name: 'Error', message: `${message} ${Date.now()}` } });
    return sql(`select count(*) from devtools.error_reports where event::text like '%${marker}%' and event->'contexts' ? 'tenant'`) !== '0';
  }, { message: 'a report with the tenant context' });
  const event = JSON.parse(
    sql(`select event::text from devtools.error_reports where event::text like '%${marker}%' and event->'contexts' ? 'tenant' limit 1`),
  );
  const text = JSON.stringify(event);
  for (const leak of ['123.456.789-09', 'ana.souza@example.com', '98765-4321']) assert.ok(!text.includes(leak), leak);
  assert.match(text, /\*\*\*\.\*\*\*\.\*\*\*-\*\*/);
  assert.equal(event.tags.tenant_id, '11111111-1111-4111-8111-111111111111');
  assert.equal(event.tags.tenant_slug, 'parque-demo');
  assert.equal(event.contexts.tenant.plano, 'profissional');
  assert.equal(event.tags.user_role, 'admin_tenant');
  assert.equal('is_impersonating' in event.tags, false);
  assert.equal(event.user.email, 'operador@parquedemo.com.br');
});
