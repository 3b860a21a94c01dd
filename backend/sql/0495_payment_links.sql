-- Payment links and quotes: the tenant's online payment configuration, the link record of a
-- pending order, the simulated checkout behind create-payment-link and cancel-payment-link, the
-- public pages (/pagar/<token>, /cotacao/<token>), the expiry of links, and the ticket quote.
--
-- One clock: the program writes the order's expiry; the link takes that instant and the checkout
-- answers it, so order, link and provider always agree. The checkout simulator decides by the
-- last two centavo digits of the amount (see backend/README.md), like the card terminals.

-- ---------------------------------------------------------------------------------------------
-- Online and terminal payment configuration

create table tenant_payment_providers (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo text not null check (tipo in ('online', 'terminal')),
  provedor text not null check (provedor <> ''),
  ativo boolean not null default true,
  chave_publica text,
  created_at timestamptz not null default now()
);
create index on tenant_payment_providers (tenant_id, created_at, id);
select velatto.apply_tenant_policies('public.tenant_payment_providers');
-- Set up by the service, not from the counter.
revoke insert, update, delete on tenant_payment_providers from authenticated;

create function list_tenant_payment_providers(p_tenant_id uuid)
returns table (tipo text, ativo boolean, provedor text)
language plpgsql stable security definer set search_path = '' as $$
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  return query
  select p.tipo, p.ativo, p.provedor from public.tenant_payment_providers p
  where p.tenant_id = p_tenant_id
  order by p.created_at, p.id;
end
$$;

create function get_payment_public_config(p_tenant_id uuid, p_provedor text, p_tipo text)
returns table (provedor text, chave_publica text)
language plpgsql stable security definer set search_path = '' as $$
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  return query
  select p.provedor, p.chave_publica from public.tenant_payment_providers p
  where p.tenant_id = p_tenant_id and p.provedor = p_provedor and p.tipo = p_tipo and p.ativo
  order by p.created_at, p.id;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- The link record of a pending order

-- What the checkout answered, kept so that a resent request answers the same checkout.
alter table links_pagamento
  add column provedor_order_id text,
  add column provedor_checkout_id text,
  add constraint links_pagamento_status
    check (status in ('pendente', 'pago', 'cancelado', 'expirado'));
create index on links_pagamento (expira_em) where status = 'pendente';
create index on pedidos (expira_em) where status = 'pendente' and modo_cobranca = 'link';

-- Rows of one named column: a function returning a single column would answer bare values.
create type velatto.link_criado as (link_id uuid);

create function criar_link_pagamento(p_pedido_id uuid, p_operador_id uuid, p_operador_nome text,
                                     p_cliente_nome text, p_cliente_email text,
                                     p_cliente_whatsapp text, p_valor_total numeric,
                                     p_validade_horas integer, p_tenant_id uuid)
returns setof velatto.link_criado
language plpgsql security definer set search_path = '' as $$
declare
  pedido public.pedidos;
  existente uuid;
  criado velatto.link_criado;
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  select * into pedido from public.pedidos p where p.id = p_pedido_id for no key update;
  if not found or pedido.tenant_id <> p_tenant_id then
    raise exception 'Pedido não encontrado' using errcode = 'P0001';
  end if;
  if pedido.status <> 'pendente' or pedido.modo_cobranca is distinct from 'link' then
    raise exception 'O pedido não está aguardando pagamento por link' using errcode = 'P0001';
  end if;
  if p_valor_total is null or round(p_valor_total, 2) <> pedido.total then
    raise exception 'Valor do link (%) diferente do total do pedido (%)',
      coalesce(velatto.brl(p_valor_total), 'vazio'), velatto.brl(pedido.total)
      using errcode = 'P0001';
  end if;
  if p_validade_horas is null or p_validade_horas not between 1 and 720 then
    raise exception 'Validade do link inválida (1 a 720 horas)' using errcode = 'P0001';
  end if;
  -- An order written without an expiry gets one now; the link always takes the order's.
  if pedido.expira_em is null then
    update public.pedidos set expira_em = now() + make_interval(hours => p_validade_horas)
    where id = pedido.id
    returning * into pedido;
  end if;
  if pedido.expira_em <= now() then
    raise exception 'O pedido já expirou' using errcode = 'P0001';
  end if;
  -- A resent call (its answer lost) gets the link already made for the order.
  select l.id into existente from public.links_pagamento l
  where l.pedido_id = pedido.id and l.status = 'pendente'
  order by l.created_at limit 1;
  if found then
    criado.link_id := existente;
    return next criado;
    return;
  end if;
  insert into public.links_pagamento (tenant_id, pedido_id, status, valor_total, validade_horas,
                                      expira_em, operador_id, operador_nome, cliente_nome,
                                      cliente_email, cliente_whatsapp)
  values (pedido.tenant_id, pedido.id, 'pendente', pedido.total, p_validade_horas,
          pedido.expira_em, p_operador_id, p_operador_nome, p_cliente_nome, p_cliente_email,
          nullif(p_cliente_whatsapp, ''))
  returning id into criado.link_id;
  return next criado;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- The simulated checkout (create-payment-link and cancel-payment-link)

-- What a checkout of this amount does: by its last two centavo digits.
create function velatto.checkout_outcome(p_amount_cents bigint) returns text
language sql immutable as $$
  select case p_amount_cents % 100
    when 91 then 'indisponivel'  -- 200 {success: false, error_code: PROVIDER_UNAVAILABLE}
    when 92 then 'gateway'       -- 502 with an HTML page
    when 93 then 'texto'         -- 200 with a body that is not JSON
    when 94 then 'sem_endereco'  -- 200 {success: true} without checkout_url and token
    when 95 then 'sem_token'     -- 200 {success: true, checkout_url} without token; link made
    else 'aprova'                -- 200 with token, checkout_url, order_id, checkout_id, expires_at
  end
$$;

create function velatto.iso_utc(p_instante timestamptz) returns text
language sql immutable as $$
  select to_char(p_instante at time zone 'UTC', 'YYYY-MM-DD"T"HH24:MI:SS.MS"Z"')
$$;

create function velatto.uuid_ou_nulo(p_texto text) returns uuid
language sql immutable as $$
  select case when p_texto ~* '^[0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12}$'
              then p_texto::uuid end
$$;

-- {http, modo (json, html or texto), resposta}: a refusal of the checkout.
create function velatto.recusa_checkout(p_http integer, p_codigo text, p_mensagem text)
returns jsonb language sql immutable as $$
  select jsonb_build_object('http', p_http, 'modo', 'json', 'resposta',
                            jsonb_build_object('success', false, 'error', p_mensagem,
                                               'error_code', p_codigo))
$$;

-- create-payment-link for the calling staff member. `p_base`: the backend's own address, where
-- the checkout pages live.
create function velatto.criar_checkout_link(p_body jsonb, p_base text) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  alvo_link uuid := velatto.uuid_ou_nulo(p_body->>'link_id');
  alvo_pedido uuid := velatto.uuid_ou_nulo(p_body->>'pedido_id');
  alvo_tenant uuid := velatto.uuid_ou_nulo(p_body->>'tenant_id');
  link public.links_pagamento;
  pedido public.pedidos;
  valor numeric;
  desfecho text;
  url text;
  resposta jsonb;
begin
  if alvo_link is null or alvo_pedido is null or alvo_tenant is null then
    return velatto.recusa_checkout(400, 'DADOS_INVALIDOS',
                                   'Informe link_id, pedido_id e tenant_id válidos');
  end if;
  if not velatto.can_access_tenant(alvo_tenant) then
    return velatto.recusa_checkout(403, 'SEM_ACESSO', 'Sem acesso a esta empresa');
  end if;
  select * into link from public.links_pagamento l where l.id = alvo_link for update;
  select * into pedido from public.pedidos p where p.id = alvo_pedido;
  if link.id is null or pedido.id is null or link.pedido_id <> pedido.id
     or link.tenant_id <> alvo_tenant or pedido.tenant_id <> alvo_tenant then
    return velatto.recusa_checkout(400, 'LINK_NAO_ENCONTRADO',
                                   'Link de pagamento não encontrado para este pedido');
  end if;
  if link.status = 'pago' then
    return velatto.recusa_checkout(400, 'LINK_PAGO', 'Este link já foi pago');
  elsif link.status = 'cancelado' then
    return velatto.recusa_checkout(400, 'LINK_CANCELADO', 'Este link foi cancelado');
  elsif link.status = 'expirado' or link.expira_em <= now() then
    return velatto.recusa_checkout(400, 'LINK_EXPIRADO', 'Link de pagamento expirado');
  end if;
  if pedido.status <> 'pendente' then
    return velatto.recusa_checkout(400, 'PEDIDO_INDISPONIVEL',
                                   'O pedido não está aguardando pagamento');
  end if;
  valor := case when jsonb_typeof(p_body->'valor_total') = 'number'
                then (p_body->>'valor_total')::numeric end;
  if valor is null or valor <> trunc(valor) or valor <> round(pedido.total * 100)
     or valor <> round(link.valor_total * 100) then
    return velatto.recusa_checkout(400, 'VALOR_DIVERGENTE',
                                   format('Valor do link (%s centavos) diferente do total do pedido (%s)',
                                          coalesce(p_body->>'valor_total', 'vazio'),
                                          velatto.brl(pedido.total)));
  end if;

  desfecho := velatto.checkout_outcome(valor::bigint);
  if desfecho = 'indisponivel' then
    return velatto.recusa_checkout(200, 'PROVIDER_UNAVAILABLE',
                                   'Provedor de pagamento indisponível');
  elsif desfecho = 'gateway' then
    return jsonb_build_object('http', 502, 'modo', 'html');
  elsif desfecho = 'texto' then
    return jsonb_build_object('http', 200, 'modo', 'texto');
  elsif desfecho = 'sem_endereco' then
    return jsonb_build_object('http', 200, 'modo', 'json', 'resposta',
                              jsonb_build_object('success', true, 'provider', 'pagarme'));
  end if;

  -- A link that already has its checkout answers the same one.
  if link.token is null then
    update public.links_pagamento l
    set token = encode(extensions.gen_random_bytes(18), 'hex'),
        provedor = 'pagarme',
        provedor_order_id = 'or_' || encode(extensions.gen_random_bytes(8), 'hex'),
        provedor_checkout_id = 'chk_' || encode(extensions.gen_random_bytes(8), 'hex')
    where l.id = link.id
    returning * into link;
    url := rtrim(p_base, '/') || '/pagamento/' || link.token;
    update public.links_pagamento l set checkout_url = url where l.id = link.id
    returning * into link;
  end if;
  resposta := jsonb_build_object('success', true, 'provider', 'pagarme',
                                 'checkout_url', link.checkout_url,
                                 'order_id', link.provedor_order_id,
                                 'checkout_id', link.provedor_checkout_id,
                                 'expires_at', velatto.iso_utc(link.expira_em),
                                 'created_at', velatto.iso_utc(now()));
  if desfecho = 'aprova' then
    resposta := resposta || jsonb_build_object('token', link.token);
  end if;
  return jsonb_build_object('http', 200, 'modo', 'json', 'resposta', resposta);
end
$$;

-- cancel-payment-link: a pending link is cancelled; an unknown, cancelled or expired one is left
-- as it is (the program calls this while undoing an order whose link may not exist); a paid one
-- is refused.
create function velatto.cancelar_checkout_link(p_body jsonb) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  alvo_link uuid := velatto.uuid_ou_nulo(p_body->>'link_id');
  alvo_tenant uuid := velatto.uuid_ou_nulo(p_body->>'tenant_id');
  link public.links_pagamento;
begin
  if alvo_tenant is null or not velatto.can_access_tenant(alvo_tenant) then
    return jsonb_build_object('http', 403, 'resposta',
                              jsonb_build_object('success', false,
                                                 'error', 'Sem acesso a esta empresa'));
  end if;
  select * into link from public.links_pagamento l
  where l.id = alvo_link and l.tenant_id = alvo_tenant
  for update;
  if found and link.status = 'pago' then
    return jsonb_build_object('http', 200, 'resposta',
                              jsonb_build_object('success', false, 'error',
                                                 'Link já pago não pode ser cancelado'));
  end if;
  if found and link.status = 'pendente' then
    update public.links_pagamento l set status = 'cancelado' where l.id = link.id;
  end if;
  return jsonb_build_object('http', 200, 'resposta', jsonb_build_object('success', true));
end
$$;

revoke all on function velatto.criar_checkout_link(jsonb, text),
  velatto.cancelar_checkout_link(jsonb) from public;
grant execute on function velatto.criar_checkout_link(jsonb, text),
  velatto.cancelar_checkout_link(jsonb) to authenticated;

-- ---------------------------------------------------------------------------------------------
-- Expiry: links whose time has passed, and the stock their orders took

-- Cancels a pending order and gives back what it holds, once: its ticket stock (by its recorded
-- takes), its add-on stock (by the rows' marker) and its coupon use.
create function velatto.cancelar_pedido_vencido(p_pedido_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
begin
  update public.pedidos p set status = 'cancelado', updated_at = now()
  where p.id = p_pedido_id and p.status = 'pendente';
  if not found then
    return;
  end if;
  perform velatto.devolver_baixas(p_pedido_id, null, null);
  with devolvidas as (
    update public.pedido_adicionais a set estoque_reservado_em = null
    where a.pedido_id = p_pedido_id and a.estoque_reservado_em is not null
      and a.adicional_disponibilidade_id is not null
    returning a.adicional_disponibilidade_id as disponibilidade, a.quantidade
  ), somadas as (
    select disponibilidade, sum(quantidade)::integer as quantidade from devolvidas group by 1
  )
  update public.adicional_disponibilidade d set estoque_disponivel = d.estoque_disponivel + s.quantidade
  from somadas s, public.adicionais a
  where d.id = s.disponibilidade and a.id = d.adicional_id and a.controla_estoque
    and d.estoque_disponivel is not null;
  delete from public.cupom_usos u where u.pedido_id = p_pedido_id;
end
$$;

-- Marks pending links past their expiry `expirado` and cancels their pending orders (also link
-- orders past their expiry that never got a link). Answers the number of links expired. Rows a
-- payment is working on are skipped: the payment itself refuses an expired link.
create function velatto.expirar_links_pagamento() returns integer
language plpgsql security definer set search_path = '' as $$
declare
  vencido record;
  quantos integer := 0;
begin
  for vencido in
    select l.id, l.pedido_id from public.links_pagamento l
    where l.status = 'pendente' and l.expira_em <= now()
    order by l.id
    for update skip locked
  loop
    update public.links_pagamento l set status = 'expirado' where l.id = vencido.id;
    quantos := quantos + 1;
    perform velatto.cancelar_pedido_vencido(vencido.pedido_id);
  end loop;
  for vencido in
    select p.id from public.pedidos p
    where p.status = 'pendente' and p.modo_cobranca = 'link' and p.expira_em <= now()
      and not exists (select 1 from public.links_pagamento l
                      where l.pedido_id = p.id and l.status in ('pendente', 'pago'))
    order by p.id
    for update skip locked
  loop
    perform velatto.cancelar_pedido_vencido(vencido.id);
  end loop;
  return quantos;
end
$$;

revoke all on function velatto.expirar_links_pagamento(),
  velatto.cancelar_pedido_vencido(uuid) from public;
grant execute on function velatto.expirar_links_pagamento() to service_role;

-- Tests run the expiry now instead of waiting for the gateway's timer.
create function devtools.expirar_links_pagamento() returns integer
language sql as $$
  select velatto.expirar_links_pagamento()
$$;

-- ---------------------------------------------------------------------------------------------
-- Public pages

create function velatto.quando(p_instante timestamptz, p_tenant_id uuid) returns text
language sql stable security definer set search_path = '' as $$
  select to_char(p_instante at time zone coalesce((select t.fuso_horario from public.tenants t
                                                   where t.id = p_tenant_id),
                                                  'America/Sao_Paulo'),
                 'DD/MM/YYYY "às" HH24:MI')
$$;

-- The checkout page of a link (`p_pagar`: the customer pays it now, all in this transaction).
-- Answers {http, estado (aberto, pago, expirado, cancelado, desconhecido), and for a known link
-- numero_pedido, cliente_nome, itens [{nome, dia, quantidade, valor}], total, expira_em}.
create function velatto.pagina_link(p_token text, p_pagar boolean) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  link public.links_pagamento;
  pedido public.pedidos;
  estado text;
  faltam uuid[];
  codigos text[];
begin
  select * into link from public.links_pagamento l
  where l.token = p_token and p_token is not null
  for update;
  if not found then
    return jsonb_build_object('http', 404, 'estado', 'desconhecido');
  end if;
  select * into pedido from public.pedidos p where p.id = link.pedido_id for no key update;
  estado := case
    when link.status = 'pago' then 'pago'
    when link.status = 'cancelado' then 'cancelado'
    when link.status = 'expirado' or link.expira_em <= now() then 'expirado'
    when pedido.status <> 'pendente' then 'cancelado'
    else 'aberto' end;
  if estado = 'aberto' and p_pagar then
    update public.links_pagamento l set status = 'pago', pago_em = now() where l.id = link.id;
    update public.pedidos p set status = 'pago', pago_em = now(), total_pago = p.total,
                                updated_at = now()
    where p.id = pedido.id;
    -- Tickets are issued now: every participant without a code gets one, in the order written.
    select array_agg(p.id order by i.created_at, i.id, p.created_at, p.id) into faltam
    from public.pessoas_ingresso p join public.itens_pedido i on i.id = p.item_pedido_id
    where i.pedido_id = pedido.id and p.qr_code is null;
    if coalesce(cardinality(faltam), 0) > 0 then
      codigos := public.gerar_qr_codes_unicos(pedido.tenant_id, cardinality(faltam));
      update public.pessoas_ingresso p set qr_code = c.codigo
      from unnest(faltam, codigos) as c (id, codigo)
      where p.id = c.id;
    end if;
    perform public.gerar_qrcodes_pedido(pedido.id);
    estado := 'pago';
  end if;
  return jsonb_build_object(
    'http', case estado when 'expirado' then 410 when 'cancelado' then 410 else 200 end,
    'estado', estado,
    'numero_pedido', pedido.numero_pedido,
    'cliente_nome', coalesce(nullif(link.cliente_nome, ''), pedido.cliente_nome, ''),
    'total', velatto.brl(pedido.total),
    'expira_em', velatto.quando(link.expira_em, link.tenant_id),
    'itens', coalesce((
      select jsonb_agg(jsonb_build_object('nome', x.nome, 'dia', coalesce(to_char(x.dia, 'DD/MM/YYYY'), ''),
                                          'quantidade', x.quantidade, 'valor', velatto.brl(x.valor))
                       order by x.grupo, x.criado, x.id)
      from (select 1 as grupo, i.created_at as criado, i.id, i.nome_ingresso as nome,
                   i.data_uso as dia, i.quantidade, i.subtotal as valor
            from public.itens_pedido i where i.pedido_id = pedido.id
            union all
            select 2, a.created_at, a.id, a.nome_adicional, a.data_uso, a.quantidade, a.subtotal
            from public.pedido_adicionais a where a.pedido_id = pedido.id) x), '[]'));
end
$$;

-- The public page of a quote: {http, estado (aberta, expirada, desconhecida), numero_cotacao,
-- itens [{nome, dia, quantidade, preco}], total, expira_em}.
create function velatto.pagina_cotacao(p_token text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  cotacao public.cotacoes;
  linhas jsonb;
  total numeric;
begin
  select * into cotacao from public.cotacoes c where c.token = p_token and p_token is not null;
  if not found then
    return jsonb_build_object('http', 404, 'estado', 'desconhecida');
  end if;
  select coalesce(jsonb_agg(jsonb_build_object('nome', x.nome, 'dia', coalesce(to_char(x.dia, 'DD/MM/YYYY'), ''),
                                               'quantidade', x.quantidade,
                                               'preco', velatto.brl(x.preco))
                            order by x.ordem), '[]'),
         coalesce(sum(x.quantidade * x.preco), 0)
  into linhas, total
  from (select e.ordinal as ordem,
               coalesce(nullif(e.item->>'nome_ingresso', ''), 'Ingresso') as nome,
               case when e.item->>'data_uso' ~ '^\d{4}-\d{2}-\d{2}'
                    then left(e.item->>'data_uso', 10)::date end as dia,
               case when jsonb_typeof(e.item->'quantidade') = 'number'
                    then (e.item->>'quantidade')::numeric else 1 end as quantidade,
               case when jsonb_typeof(e.item->'preco_unitario') = 'number'
                    then (e.item->>'preco_unitario')::numeric else 0 end as preco
        from jsonb_array_elements(case when jsonb_typeof(cotacao.itens) = 'array'
                                       then cotacao.itens else '[]' end)
             with ordinality as e (item, ordinal)) x;
  return jsonb_build_object(
    'http', case when cotacao.expira_em <= now() then 410 else 200 end,
    'estado', case when cotacao.expira_em <= now() then 'expirada' else 'aberta' end,
    'numero_cotacao', cotacao.numero_cotacao,
    'itens', linhas,
    'total', velatto.brl(total),
    'expira_em', velatto.quando(cotacao.expira_em, cotacao.tenant_id));
end
$$;

revoke all on function velatto.pagina_link(text, boolean), velatto.pagina_cotacao(text)
  from public;
grant execute on function velatto.pagina_link(text, boolean), velatto.pagina_cotacao(text)
  to service_role;

-- ---------------------------------------------------------------------------------------------
-- Ticket quotes

-- One counter per tenant, moved under a row lock: a quote number is never issued twice.
create table velatto.numeradores_cotacao (
  tenant_id uuid primary key references public.tenants (id) on delete cascade,
  ultimo bigint not null
);

-- The tenant's next quote number (one counter per tenant, under a row lock).
create function velatto.proximo_numero_cotacao(p_tenant_id uuid) returns text
language plpgsql security definer set search_path = '' as $$
declare
  numero bigint;
begin
  insert into velatto.numeradores_cotacao (tenant_id, ultimo)
  select p_tenant_id, coalesce(max(c.numero_cotacao::bigint), 0)
  from public.cotacoes c
  where c.tenant_id = p_tenant_id and c.numero_cotacao ~ '^[0-9]{1,18}$'
  on conflict on constraint numeradores_cotacao_pkey do nothing;
  update velatto.numeradores_cotacao n set ultimo = n.ultimo + 1
  where n.tenant_id = p_tenant_id
  returning n.ultimo into numero;
  return numero::text;
end
$$;
revoke all on function velatto.proximo_numero_cotacao(uuid) from public;

-- What every quote must meet besides its items: a validity of 1 to 720 hours, and a customer and
-- an operator (when given) of the tenant.
create function velatto.conferir_cotacao(p_tenant_id uuid, p_cliente_id uuid, p_operador_id uuid,
                                         p_validade_horas integer) returns void
language plpgsql stable security definer set search_path = '' as $$
begin
  if p_validade_horas is null or p_validade_horas not between 1 and 720 then
    raise exception 'Validade da cotação inválida (1 a 720 horas)' using errcode = 'P0001';
  end if;
  if p_cliente_id is not null and not exists (select 1 from public.usuarios u
                                              where u.id = p_cliente_id
                                                and u.tenant_id = p_tenant_id) then
    raise exception 'Cliente não encontrado' using errcode = 'P0001';
  end if;
  if p_operador_id is not null and not exists (select 1 from public.admin_profiles a
                                               where a.id = p_operador_id
                                                 and (a.tenant_id is null
                                                      or a.tenant_id = p_tenant_id)) then
    raise exception 'Operador não encontrado' using errcode = 'P0001';
  end if;
end
$$;
revoke all on function velatto.conferir_cotacao(uuid, uuid, uuid, integer) from public;

-- Items are kept as sent: [{tipo_ingresso_id, disponibilidade_id, lote_id, nome_ingresso,
-- data_uso, quantidade, preco_unitario, combo_id, combo_item_id, ...}].
create function criar_cotacao_ingresso(p_tenant_id uuid, p_cliente_id uuid, p_operador_id uuid,
                                       p_operador_nome text, p_itens jsonb, p_observacoes text,
                                       p_validade_horas integer, p_origem text,
                                       p_hospede_nome text, p_hospede_email text,
                                       p_hospede_telefone text, p_hospede_cpf text,
                                       p_data_uso_principal date)
returns table (id uuid, numero_cotacao text, token text, expira_em timestamptz)
language plpgsql security definer set search_path = '' as $$
declare
  criada public.cotacoes;
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  if jsonb_typeof(p_itens) is distinct from 'array' or jsonb_array_length(p_itens) = 0 then
    raise exception 'Adicione ao menos um ingresso à cotação' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_itens) e
             where case when jsonb_typeof(e) = 'object' and jsonb_typeof(e->'quantidade') = 'number'
                        then (e->>'quantidade')::numeric < 1
                             or (e->>'quantidade')::numeric <> trunc((e->>'quantidade')::numeric)
                        else true end) then
    raise exception 'Quantidade inválida na cotação (mínimo 1)' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_itens) e
             where case when jsonb_typeof(e->'preco_unitario') = 'number'
                        then (e->>'preco_unitario')::numeric < 0
                        else true end) then
    raise exception 'Preço inválido na cotação' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_itens) e
             where coalesce(e->>'tipo_ingresso_id', '') <> ''
               and not exists (select 1 from public.tipos_ingresso t
                               where t.id::text = e->>'tipo_ingresso_id'
                                 and t.tenant_id = p_tenant_id)) then
    raise exception 'Ingresso da cotação não encontrado' using errcode = 'P0001';
  end if;
  perform velatto.conferir_cotacao(p_tenant_id, p_cliente_id, p_operador_id, p_validade_horas);

  insert into public.cotacoes (tenant_id, numero_cotacao, token, tipo, cliente_id, operador_id,
                               operador_nome, itens, observacoes, validade_horas, expira_em,
                               origem, hospede_nome, hospede_email, hospede_telefone,
                               hospede_cpf, data_uso_principal)
  values (p_tenant_id, velatto.proximo_numero_cotacao(p_tenant_id),
          encode(extensions.gen_random_bytes(18), 'hex'), 'ingresso',
          p_cliente_id, p_operador_id, p_operador_nome, p_itens, p_observacoes, p_validade_horas,
          now() + make_interval(hours => p_validade_horas), coalesce(p_origem, 'painel'),
          p_hospede_nome, p_hospede_email, p_hospede_telefone, p_hospede_cpf,
          p_data_uso_principal)
  returning * into criada;
  id := criada.id;
  numero_cotacao := criada.numero_cotacao;
  token := criada.token;
  expira_em := criada.expira_em;
  return next;
end
$$;
