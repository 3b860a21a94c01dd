// Permission gate of the sales area and live permission changes, against the demo backend.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { launchApp, signIn, sql, eventually, bridgeCall } from './harness.mjs';

const balcao = 'c0000000-0000-4000-8000-000000000001';

test('a member without venda.access sees the restricted page naming Vendas', async () => {
  const app = await launchApp();
  try {
    await signIn(app.page, 'semacesso@parquedemo.com.br');
    await app.page.getByRole('heading', { name: 'Acesso restrito' }).waitFor({ timeout: 15000 });
    assert.equal(await app.page.locator('.restricted strong').textContent(), 'Vendas');
  } finally {
    await app.stop();
  }
});

test("a key granted to the operator's group reaches the running program", async () => {
  const app = await launchApp();
  const key = 'venda.ver_links';
  try {
    await signIn(app.page, 'operador@parquedemo.com.br');
    await app.page.getByTestId('tenant-nome').waitFor({ timeout: 15000 });
    const has = async () => (await bridgeCall(app.page, 'permissions.state', {})).data.permissions.includes(key);
    await eventually(async () => !(await bridgeCall(app.page, 'permissions.state', {})).data.loading, { message: 'permissions loaded' });
    assert.equal(await has(), false);
    // Give the live channel a moment to join before the change.
    await new Promise((r) => setTimeout(r, 1000));
    sql(`insert into permissoes_grupo (grupo_id, permissao_chave) values ('${balcao}', '${key}')`);
    await eventually(has, { message: `${key} in the permission state` });
  } finally {
    sql(`delete from permissoes_grupo where grupo_id = '${balcao}' and permissao_chave = '${key}'`);
    await app.stop();
  }
});
