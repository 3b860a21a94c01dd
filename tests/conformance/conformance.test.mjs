// The official supabase-js client against the local gateway: every call form the program uses
// (table grammar, auth, functions, realtime) must behave as on the hosted service.

import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import {
  anonKey, env, eventually, newClient, rest, serviceKey, signToken, signedInClient, sql, url, uuid,
} from './support.mjs';

const DEMO = '11111111-1111-4111-8111-111111111111';
const OPERATOR_USER = 'a0000000-0000-4000-8000-000000000001';
const run = uuid().slice(0, 8);

// Rows this run arranges (fresh ids and names, so concurrent suites and reruns do not collide).
const ids = {
  neighbour: uuid(), neighbourUser: uuid(), adult: uuid(), child: uuid(),
  onSale: uuid(), inactive: uuid(), neighbourType: uuid(),
  day1: uuid(), day2: uuid(), inactiveDay: uuid(), neighbourDay: uuid(),
  adultLot: uuid(), childLot: uuid(), laterLot: uuid(),
  group: uuid(), changer: uuid(),
};
const names = { onSale: `Passaporte ${run}`, inactive: `Inativo, ${run}` };
const refusal = `conformidade_recusa_${run}`;

let anon;
let service;
let operator;
let operatorSession;

before(async () => {
  sql(`
    insert into tenants (id, slug, nome) values ('${ids.neighbour}', 'vizinho-${run}', 'Parque Vizinho ${run}');
    select auth.create_user('staff-${run}@vizinho.test', 'Demo@2026', '{}', '${ids.neighbourUser}');
    insert into admin_profiles (user_id, tenant_id, email, nome, role)
      values ('${ids.neighbourUser}', '${ids.neighbour}', 'staff-${run}@vizinho.test', 'Vizinho', 'admin_tenant');
    insert into categorias_lote (id, tenant_id, nome, preco, tipo_publico) values
      ('${ids.adult}', '${DEMO}', 'Adulto ${run}', 100, 'adulto'),
      ('${ids.child}', '${DEMO}', 'Criança ${run}', 50, 'crianca');
    insert into tipos_ingresso (id, tenant_id, nome, status, ativo) values
      ('${ids.onSale}', '${DEMO}', '${names.onSale}', 'publicado', true),
      ('${ids.inactive}', '${DEMO}', '${names.inactive}', 'publicado', false),
      ('${ids.neighbourType}', '${ids.neighbour}', 'Vizinho ${run}', 'publicado', true);
    insert into disponibilidade_ingresso (id, tenant_id, tipo_ingresso_id, data, estoque_total, estoque_disponivel) values
      ('${ids.day1}', '${DEMO}', '${ids.onSale}', '2031-01-10', 100, 80),
      ('${ids.day2}', '${DEMO}', '${ids.onSale}', '2031-01-11', 100, 0),
      ('${ids.inactiveDay}', '${DEMO}', '${ids.inactive}', '2031-01-10', 100, 50),
      ('${ids.neighbourDay}', '${ids.neighbour}', '${ids.neighbourType}', '2031-01-10', 10, 10);
    insert into lotes_ingresso (id, tenant_id, tipo_ingresso_id, disponibilidade_id, categoria_lote_id, nome, preco, descricao) values
      ('${ids.adultLot}', '${DEMO}', '${ids.onSale}', '${ids.day1}', '${ids.adult}', 'Lote Adulto', 120, 'primeiro lote'),
      ('${ids.childLot}', '${DEMO}', '${ids.onSale}', '${ids.day1}', '${ids.child}', 'Lote Criança', 60, null),
      ('${ids.laterLot}', '${DEMO}', '${ids.onSale}', '${ids.day2}', null, 'Lote Seguinte', 130, null);
    insert into imagens_ingresso (tenant_id, tipo_ingresso_id, url)
      select '${DEMO}', '${ids.onSale}', 'https://img.test/' || n from generate_series(1, 1005) n;
    insert into grupos_usuario (id, tenant_id, nome) values ('${ids.group}', '${DEMO}', 'Conformidade ${run}');
    select auth.create_user('troca-${run}@parquedemo.com.br', 'Demo@2026', '{}', '${ids.changer}');
    insert into admin_profiles (user_id, tenant_id, email, nome, role, deve_trocar_senha)
      values ('${ids.changer}', '${DEMO}', 'troca-${run}@parquedemo.com.br', 'Troca', 'admin_tenant', true);
    create function public.${refusal}(p_motivo text) returns void language plpgsql as $$
      begin raise exception '%', p_motivo using errcode = 'P0001'; end $$;
    grant execute on function public.${refusal}(text) to anon;
    notify pgrst, 'reload schema';
  `);
  anon = newClient();
  service = newClient(serviceKey);
  ({ client: operator, session: operatorSession } = await signedInClient('operador@parquedemo.com.br'));
  await eventually(async () => (await anon.rpc(refusal, { p_motivo: 'x' })).status === 400);
});

after(async () => {
  for (const client of [anon, service, operator]) {
    await client?.removeAllChannels();
    client?.realtime.disconnect();
  }
});

async function expectRows(query, expected) {
  const { data, error } = await query;
  assert.equal(error, null, error?.message);
  assert.deepEqual(data, expected);
}

const cases = [
  // --- select lists and embeds --------------------------------------------------------------
  ['explicit columns with eq', () =>
    expectRows(operator.from('tipos_ingresso').select('id,nome').eq('id', ids.onSale),
      [{ id: ids.onSale, nome: names.onSale }])],
  ['select=* brings every column', async () => {
    const { data } = await operator.from('tipos_ingresso').select('*').eq('id', ids.onSale);
    for (const column of ['form_config', 'voucher_instrucoes', 'preco_exibicao_categoria_id']) {
      assert.ok(column in data[0], column);
    }
  }],
  ['aliased many-to-one embed through the foreign-key column', () =>
    expectRows(operator.from('admin_profiles').select('email,tenants:tenant_id(id,nome,slug,bloqueado)')
      .eq('user_id', OPERATOR_USER),
    [{ email: 'operador@parquedemo.com.br',
      tenants: { id: DEMO, nome: 'Parque Demo', slug: 'parque-demo', bloqueado: false } }])],
  ['three nested levels through the link table', async () => {
    const { data, error } = await operator.from('admin_profiles')
      .select('id,admin_profile_grupos(grupos_usuario(nome,sistema,desconto_maximo_percentual,limite_cortesia_valor,permissoes_grupo(permissao_chave)))')
      .eq('user_id', OPERATOR_USER).maybeSingle();
    assert.equal(error, null);
    const group = data.admin_profile_grupos[0].grupos_usuario;
    assert.equal(group.nome, 'Balcão');
    assert.equal(group.desconto_maximo_percentual, 10);
    assert.equal(group.limite_cortesia_valor, 200);
    assert.ok(group.permissoes_grupo.some((key) => key.permissao_chave === 'venda.access'));
  }],
  ['one-to-many embed ordered inside', () =>
    expectRows(operator.from('disponibilidade_ingresso').select('id,lotes_ingresso(nome,preco)')
      .eq('id', ids.day1).order('preco', { referencedTable: 'lotes_ingresso' }),
    [{ id: ids.day1, lotes_ingresso: [{ nome: 'Lote Criança', preco: 60 }, { nome: 'Lote Adulto', preco: 120 }] }])],
  ['!inner embed with a filter on the embedded column drops the parent', () =>
    expectRows(operator.from('disponibilidade_ingresso').select('id,tipos_ingresso!inner(ativo)')
      .in('id', [ids.day1, ids.inactiveDay]).eq('tipos_ingresso.ativo', true),
    [{ id: ids.day1, tipos_ingresso: { ativo: true } }])],
  ['a filter on a plain embed only empties the embed', () =>
    expectRows(operator.from('disponibilidade_ingresso').select('id,tipos_ingresso(ativo)')
      .eq('id', ids.inactiveDay).eq('tipos_ingresso.ativo', true),
    [{ id: ids.inactiveDay, tipos_ingresso: null }])],
  ['many-to-one inside one-to-many', async () => {
    const { data } = await operator.from('disponibilidade_ingresso')
      .select('lotes_ingresso(nome,categorias_lote(nome,tipo_publico))').eq('id', ids.day1)
      .order('nome', { referencedTable: 'lotes_ingresso' });
    assert.deepEqual(data[0].lotes_ingresso[0].categorias_lote, { nome: `Adulto ${run}`, tipo_publico: 'adulto' });
  }],

  // --- filters, order, paging ----------------------------------------------------------------
  ['gt / gte / lt / lte', async () => {
    const days = [ids.day1, ids.day2, ids.inactiveDay];
    const pick = async (query) => (await query).data.map((row) => row.id).sort();
    const base = () => operator.from('disponibilidade_ingresso').select('id').in('id', days);
    assert.deepEqual(await pick(base().gt('estoque_disponivel', 0)), [ids.day1, ids.inactiveDay].sort());
    assert.deepEqual(await pick(base().gte('estoque_disponivel', 80)), [ids.day1]);
    assert.deepEqual(await pick(base().lt('estoque_disponivel', 50)), [ids.day2]);
    assert.deepEqual(await pick(base().lte('estoque_disponivel', 50)), [ids.day2, ids.inactiveDay].sort());
  }],
  ['two filters on one column', () =>
    expectRows(operator.from('disponibilidade_ingresso').select('id').eq('tipo_ingresso_id', ids.onSale)
      .gte('data', '2031-01-10').lt('data', '2031-01-11'), [{ id: ids.day1 }])],
  ['neq, like and ilike with * wildcards', async () => {
    const mine = [ids.onSale, ids.inactive];
    await expectRows(operator.from('tipos_ingresso').select('id').in('id', mine).neq('ativo', true), [{ id: ids.inactive }]);
    await expectRows(operator.from('tipos_ingresso').select('id').in('id', mine).ilike('nome', `*PASSAPORTE ${run}*`), [{ id: ids.onSale }]);
    await expectRows(operator.from('tipos_ingresso').select('id').in('id', mine).like('nome', 'Passaporte*'), [{ id: ids.onSale }]);
    await expectRows(operator.from('tipos_ingresso').select('id').in('id', mine).like('nome', 'passaporte*'), []);
  }],
  ['is null and not.is.null', async () => {
    const lots = [ids.adultLot, ids.childLot, ids.laterLot];
    await expectRows(operator.from('lotes_ingresso').select('id').in('id', lots).is('categoria_lote_id', null), [{ id: ids.laterLot }]);
    await expectRows(operator.from('lotes_ingresso').select('id').in('id', lots).not('descricao', 'is', null), [{ id: ids.adultLot }]);
  }],
  ['in and not.in', async () => {
    const { data } = await operator.from('lotes_ingresso').select('id')
      .in('id', [ids.adultLot, ids.childLot, ids.laterLot]).not('id', 'in', `(${ids.adultLot},${ids.childLot})`);
    assert.deepEqual(data, [{ id: ids.laterLot }]);
  }],
  ['or group with quoted values and a nested and', async () => {
    const { data, error } = await operator.from('tipos_ingresso').select('id')
      .or(`nome.eq."${names.inactive}",and(ativo.eq.true,nome.eq."${names.onSale}")`).order('nome');
    assert.equal(error, null, error?.message);
    assert.deepEqual(data.map((row) => row.id), [ids.inactive, ids.onSale]);
  }],
  ['order desc with nulls first and last', async () => {
    const lots = [ids.adultLot, ids.childLot, ids.laterLot];
    const order = async (options) => (await operator.from('lotes_ingresso').select('id').in('id', lots)
      .order('categoria_lote_id', options).order('preco')).data.map((row) => row.id);
    assert.equal((await order({ ascending: true, nullsFirst: true }))[0], ids.laterLot);
    assert.equal((await order({ ascending: false, nullsFirst: false }))[2], ids.laterLot);
  }],
  ['limit with offset (range)', () =>
    expectRows(operator.from('lotes_ingresso').select('preco').in('id', [ids.adultLot, ids.childLot, ids.laterLot])
      .order('preco').range(1, 1), [{ preco: 120 }])],
  ['Range header and Content-Range', async () => {
    const response = await rest(`/rest/v1/lotes_ingresso?select=preco&order=preco.asc&id=in.(${ids.adultLot},${ids.childLot})`,
      { token: operatorSession.access_token, headers: { Range: '1-1' } });
    assert.equal(response.status, 200);
    assert.equal(response.headers.get('content-range'), '1-1/*');
    assert.deepEqual(await response.json(), [{ preco: 120 }]);
  }],
  ['exact count without rows (HEAD)', async () => {
    const { data, count, error, status } = await operator.from('disponibilidade_ingresso')
      .select('*', { count: 'exact', head: true }).in('id', [ids.day1, ids.day2, ids.inactiveDay]);
    assert.equal(error, null);
    assert.equal(status, 200);
    assert.equal(count, 3);
    assert.equal(data, null);
  }],
  ['exact count with a partial range answers 206', async () => {
    const { count, status, data } = await operator.from('disponibilidade_ingresso')
      .select('id', { count: 'exact' }).in('id', [ids.day1, ids.day2, ids.inactiveDay]).order('id').range(0, 0);
    assert.equal(status, 206);
    assert.equal(count, 3);
    assert.equal(data.length, 1);
  }],
  ['at most 1000 rows per read, the rest by range', async () => {
    const first = await operator.from('imagens_ingresso').select('id').eq('tipo_ingresso_id', ids.onSale);
    assert.equal(first.data.length, 1000);
    const second = await operator.from('imagens_ingresso').select('id').eq('tipo_ingresso_id', ids.onSale).order('id').range(1000, 1999);
    assert.equal(second.data.length, 5);
  }],
  ['an in list of 200 ids', async () => {
    const list = Array.from({ length: 199 }, uuid).concat(ids.day1);
    await expectRows(operator.from('disponibilidade_ingresso').select('id').in('id', list), [{ id: ids.day1 }]);
  }],

  // --- one object ----------------------------------------------------------------------------
  ['single() gives the object, 406 PGRST116 when no row', async () => {
    const one = await operator.from('tipos_ingresso').select('nome').eq('id', ids.onSale).single();
    assert.deepEqual(one.data, { nome: names.onSale });
    const none = await operator.from('tipos_ingresso').select('nome').eq('id', uuid()).single();
    assert.equal(none.status, 406);
    assert.equal(none.error.code, 'PGRST116');
    const two = await operator.from('tipos_ingresso').select('nome').in('id', [ids.onSale, ids.inactive]).single();
    assert.equal(two.error.code, 'PGRST116');
  }],
  ['maybeSingle() gives null for no row', async () => {
    const { data, error } = await operator.from('tipos_ingresso').select('nome').eq('id', uuid()).maybeSingle();
    assert.equal(error, null);
    assert.equal(data, null);
  }],

  // --- writes --------------------------------------------------------------------------------
  ['insert returning one row, bulk insert in the order sent, delete cascading', async () => {
    const order = await operator.from('pedidos')
      .insert({ tenant_id: DEMO, numero_pedido: `C-${run}`, total: 300, status: 'pago' }).select('id,total').single();
    assert.equal(order.error, null, order.error?.message);
    assert.equal(order.data.total, 300);
    const sent = [5, 3, 1, 4, 2].map((n) => ({
      tenant_id: DEMO, pedido_id: order.data.id, tipo_ingresso_id: ids.onSale, nome_ingresso: `Item ${n}`,
      tipo_ingresso: 'dayuse', data_uso: '2031-01-10', quantidade: n, preco_unitario: 10, subtotal: 10 * n,
    }));
    const items = await operator.from('itens_pedido').insert(sent).select('id,nome_ingresso');
    assert.equal(items.status, 201);
    assert.deepEqual(items.data.map((row) => row.nome_ingresso), sent.map((row) => row.nome_ingresso));
    const person = await operator.from('pessoas_ingresso')
      .insert({ tenant_id: DEMO, item_pedido_id: items.data[0].id, nome: 'Convidado', is_titular: true });
    assert.equal(person.status, 201);
    assert.equal(person.data, null);
    const updated = await operator.from('itens_pedido').update({ desconto_aplicado: 1.5 })
      .eq('pedido_id', order.data.id).gte('quantidade', 3).select('nome_ingresso,desconto_aplicado');
    assert.equal(updated.data.length, 3);
    assert.ok(updated.data.every((row) => row.desconto_aplicado === 1.5));
    const removed = await operator.from('pedidos').delete().eq('id', order.data.id);
    assert.equal(removed.status, 204);
    assert.equal(sql(`select count(*) from itens_pedido where pedido_id = '${order.data.id}'`), '0');
    assert.equal(sql(`select count(*) from pessoas_ingresso where item_pedido_id = '${items.data[0].id}'`), '0');
  }],

  // --- database functions --------------------------------------------------------------------
  ['rpc: scalar, set, set with a range, no arguments, void', async () => {
    assert.equal((await anon.rpc('validate_maintenance_password', { input_password: 'Demo@2026' })).data, true);
    assert.equal((await anon.rpc('validate_maintenance_password', { input_password: 'errada' })).data, false);
    const modules = await operator.rpc('get_modulos_tenant', { p_tenant_id: DEMO });
    assert.ok(['hospedagem', 'camping'].every((slug) => modules.data.some((row) => row.slug === slug)));
    const page = await operator.rpc('get_modulos_tenant', { p_tenant_id: DEMO }).range(1, 2);
    assert.deepEqual(page.data.map((row) => row.slug), modules.data.slice(1, 3).map((row) => row.slug));
    // the flag is the shared backend's (the maintenance suite may be flipping it): check the shape
    const [status, ...more] = (await anon.rpc('get_maintenance_status')).data;
    assert.equal(more.length, 0);
    assert.equal(typeof status.is_active, 'boolean');
    assert.equal(typeof status.message, 'string');
    const audit = await anon.rpc('log_audit', {
      p_user_id: null, p_action: 'conformidade', p_module: run, p_description: 'teste', p_entity_type: null,
      p_entity_id: null, p_old_values: null, p_new_values: null, p_metadata: { run }, p_ip_address: null,
      p_user_agent: 'node', p_severity: 'info', p_tenant_id: null,
    });
    assert.equal(audit.error, null);
    assert.equal(audit.data, null);
    assert.equal(sql(`select count(*) from audit_logs where module = '${run}'`), '1');
  }],
  ['rpc of an unknown function is 404 PGRST202', async () => {
    const { error, status } = await anon.rpc('nao_existe', {});
    assert.equal(status, 404);
    assert.equal(error.code, 'PGRST202');
  }],

  // --- errors --------------------------------------------------------------------------------
  ['P0001 is 400 with the message for the operator', async () => {
    const { error, status } = await anon.rpc(refusal, { p_motivo: 'Estoque insuficiente' });
    assert.equal(status, 400);
    assert.deepEqual(error, { code: 'P0001', message: 'Estoque insuficiente', details: null, hint: null });
  }],
  ['23505 is 409, 23514 is 400 naming the check', async () => {
    const duplicate = await service.from('tenants').insert({ slug: 'parque-demo', nome: 'Outro' });
    assert.equal(duplicate.status, 409);
    assert.equal(duplicate.error.code, '23505');
    const check = await operator.from('itens_pedido').insert({
      tenant_id: DEMO, pedido_id: uuid(), nome_ingresso: 'x', tipo_ingresso: 'dayuse', quantidade: 0,
      preco_unitario: 1, subtotal: 1,
    });
    assert.equal(check.status, 400);
    assert.equal(check.error.code, '23514');
    assert.match(check.error.message, /violates check constraint/);
  }],
  ['42501 is 401 for anon and 403 for staff', async () => {
    const asAnon = await anon.from('tipos_ingresso').insert({ tenant_id: DEMO, nome: 'x' });
    assert.equal(asAnon.status, 401);
    assert.equal(asAnon.error.code, '42501');
    const otherTenant = await operator.from('tipos_ingresso').insert({ tenant_id: ids.neighbour, nome: 'x' });
    assert.equal(otherTenant.status, 403);
    assert.equal(otherTenant.error.code, '42501');
  }],
  ['expired and tampered tokens are 401', async () => {
    const now = Math.floor(Date.now() / 1000);
    const expired = signToken({ role: 'authenticated', sub: OPERATOR_USER, iat: now - 7200, exp: now - 3600 });
    const late = await rest('/rest/v1/tipos_ingresso?select=id', { token: expired });
    assert.equal(late.status, 401);
    assert.equal((await late.json()).code, 'PGRST303');
    const [header, , signature] = operatorSession.access_token.split('.');
    const forged = Buffer.from(JSON.stringify({ role: 'service_role', sub: OPERATOR_USER })).toString('base64url');
    const tampered = await rest('/rest/v1/tipos_ingresso?select=id', { token: `${header}.${forged}.${signature}` });
    assert.equal(tampered.status, 401);
    assert.equal((await tampered.json()).code, 'PGRST301');
  }],

  // --- authentication ------------------------------------------------------------------------
  ['password sign-in gives the session the program stores', async () => {
    const session = operatorSession;
    assert.equal(session.access_token.split('.').length, 3);
    assert.equal(session.token_type, 'bearer');
    assert.equal(session.user.id, OPERATOR_USER);
    assert.equal(session.user.email, 'operador@parquedemo.com.br');
    assert.ok(session.expires_at * 1000 > Date.now());
    assert.equal(session.expires_in, 3600);
    const claims = JSON.parse(Buffer.from(session.access_token.split('.')[1], 'base64url').toString());
    assert.equal(claims.role, 'authenticated');
    assert.equal(claims.sub, OPERATOR_USER);
    assert.ok(claims.session_id && claims.iat && claims.exp && claims.email);
  }],
  ['a wrong password is 400 invalid_credentials', async () => {
    const { error } = await newClient().auth.signInWithPassword({ email: 'operador@parquedemo.com.br', password: 'errada' });
    assert.equal(error.status, 400);
    assert.equal(error.code, 'invalid_credentials');
    assert.equal(error.message, 'Invalid login credentials');
  }],
  ['refresh rotates; a used or unknown token is refused', async () => {
    const { client, session } = await signedInClient('gerente@parquedemo.com.br');
    const refreshed = await client.auth.refreshSession();
    assert.equal(refreshed.error, null);
    assert.notEqual(refreshed.data.session.refresh_token, session.refresh_token);
    const grant = (token) => fetch(`${url}/auth/v1/token?grant_type=refresh_token`, {
      method: 'POST', headers: { apikey: anonKey, 'Content-Type': 'application/json' },
      body: JSON.stringify({ refresh_token: token }),
    }).then(async (response) => ({ status: response.status, body: await response.json() }));
    const reused = await grant(session.refresh_token);
    assert.equal(reused.status, 400);
    assert.equal(reused.body.message, 'Invalid Refresh Token: Already Used');
    const unknown = await grant('nao-existe');
    assert.equal(unknown.body.message, 'Invalid Refresh Token: Refresh Token Not Found');
  }],
  ['current user, then local sign-out ends the session', async () => {
    const { client, session } = await signedInClient('gerente@parquedemo.com.br');
    const user = await client.auth.getUser();
    assert.equal(user.data.user.email, 'gerente@parquedemo.com.br');
    assert.equal((await client.auth.signOut({ scope: 'local' })).error, null);
    const after = await fetch(`${url}/auth/v1/user`, {
      headers: { apikey: anonKey, Authorization: `Bearer ${session.access_token}` },
    });
    assert.equal(after.status, 403);
    assert.equal((await after.json()).code, 'session_not_found');
  }],

  // --- realtime ------------------------------------------------------------------------------
  ['acl broadcast on the tenant channel; another tenant\'s channel is refused', async () => {
    await operator.realtime.setAuth(operatorSession.access_token);
    const subscribe = (topic, onAcl) => new Promise((resolve) => {
      const channel = operator.channel(topic, { config: { private: true } });
      if (onAcl) channel.on('broadcast', { event: 'acl' }, onAcl);
      channel.subscribe((status) => { if (status !== 'CLOSED') resolve(status); });
    });
    let notices = 0;
    assert.equal(await subscribe(`tenant:${DEMO}:acl`, () => { notices += 1; }), 'SUBSCRIBED');
    sql(`insert into permissoes_grupo (grupo_id, permissao_chave) values ('${ids.group}', 'conformidade.${run}')`);
    await eventually(() => notices > 0);
    assert.equal(await subscribe(`tenant:${ids.neighbour}:acl`), 'CHANNEL_ERROR');
  }],

  // --- edge functions ------------------------------------------------------------------------
  ['an unknown function is 404 with a JSON body', async () => {
    const { error } = await operator.functions.invoke('nao-existe', { body: {} });
    assert.equal(error.context.status, 404);
    assert.equal((await error.context.json()).code, 'NOT_FOUND');
  }],
  ['recording functions keep what they receive', async () => {
    const { data, error } = await operator.functions.invoke('sync-bitrix24',
      { body: { tenant_id: DEMO, evento: 'pdv_venda', entidade_id: run } });
    assert.equal(error, null);
    assert.equal(data.success, true);
    assert.equal(sql(`select name from devtools.function_calls where body->>'entidade_id' = '${run}'`), 'sync-bitrix24');
    const missing = await fetch(`${url}/functions/v1/dispatch-webhook`, { method: 'POST', body: '{}' });
    assert.equal(missing.status, 401);
  }],
  ['forced password change', async () => {
    const { client } = await signedInClient(`troca-${run}@parquedemo.com.br`);
    const mismatch = await client.functions.invoke('auth-force-change-password',
      { body: { novaSenha: 'Nova@2026x', confirmarSenha: 'Outra@2026x' } });
    assert.equal(mismatch.data, null);
    assert.equal((await mismatch.error.context.json()).success, false);
    const changed = await client.functions.invoke('auth-force-change-password',
      { body: { novaSenha: 'Nova@2026x', confirmarSenha: 'Nova@2026x' } });
    assert.equal(changed.data.success, true);
    assert.equal(sql(`select deve_trocar_senha from admin_profiles where user_id = '${ids.changer}'`), 'f');
    const fresh = newClient();
    assert.equal((await fresh.auth.signInWithPassword({ email: `troca-${run}@parquedemo.com.br`, password: 'Demo@2026' })).error.code, 'invalid_credentials');
    assert.equal((await fresh.auth.signInWithPassword({ email: `troca-${run}@parquedemo.com.br`, password: 'Nova@2026x' })).error, null);
  }],

  // --- error reports and postal codes --------------------------------------------------------
  ['error reports land in devtools.error_reports', async () => {
    const dsn = new URL(env.VELATTO_SENTRY_DSN);
    const eventId = uuid().replaceAll('-', '');
    const event = JSON.stringify({ event_id: eventId, message: `conformidade ${run}`, environment: 'desktop' });
    const envelope = `${JSON.stringify({ event_id: eventId })}\n${JSON.stringify({ type: 'event', length: Buffer.byteLength(event) })}\n${event}\n`;
    const response = await fetch(`${dsn.origin}/api${dsn.pathname}/envelope/`, {
      method: 'POST', body: envelope,
      headers: { 'X-Sentry-Auth': `Sentry sentry_version=7, sentry_key=${dsn.username}, sentry_client=node` },
    });
    assert.equal(response.status, 200);
    assert.equal(sql(`select event->>'message' from devtools.error_reports where event->>'event_id' = '${eventId}'`), `conformidade ${run}`);
  }],
  ['postal code lookup', async () => {
    const known = await (await fetch(`${url}/ws/01001000/json/`)).json();
    assert.equal(known.logradouro, 'Praça da Sé');
    assert.equal(known.cep, '01001-000');
    assert.deepEqual(await (await fetch(`${url}/ws/99999999/json/`)).json(), { erro: true });
  }],
];

for (const [name, check] of cases) test(name, check);
