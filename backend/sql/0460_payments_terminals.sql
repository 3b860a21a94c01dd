-- Card and PIX fees of a tenant, the card-terminal settings function, and the simulated card
-- terminals behind supertef-proxy and the Stone Connect functions.
--
-- The simulator decides by the last two centavo digits of the amount (see backend/README.md) and
-- moves on with every status read, never with wall time, so tests are deterministic. Every
-- charge, status read and cancel lands in devtools.terminal_charges.

create table tenant_payment_fees (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  provedor text not null default 'pagarme',
  taxa_pix numeric(6, 3) not null default 0.99 check (taxa_pix >= 0),
  taxas_cartao jsonb not null default '{}',
  repassar_taxa_cliente boolean not null default false,
  max_parcelas integer not null default 12 check (max_parcelas between 1 and 12),
  parcelas_sem_juros integer not null default 0 check (parcelas_sem_juros >= 0),
  valor_minimo_parcela_centavos integer not null default 500 check (valor_minimo_parcela_centavos >= 0),
  metodos_habilitados text[] not null default array['pix', 'credit_card'],
  unique (tenant_id, provedor)
);
select velatto.apply_tenant_policies('public.tenant_payment_fees');

-- The fee record of a tenant and provider, wrapped as {success, data}; {success: false} without
-- one (the program then uses its defaults).
create function get_tenant_payment_fees(p_tenant_id uuid, p_provedor text default 'pagarme')
returns jsonb
language sql stable as $$
  select coalesce(
    (select jsonb_build_object('success', true, 'data',
              jsonb_build_object('provedor', f.provedor, 'taxa_pix', f.taxa_pix,
                                 'taxas_cartao', f.taxas_cartao,
                                 'repassar_taxa_cliente', f.repassar_taxa_cliente,
                                 'max_parcelas', f.max_parcelas,
                                 'parcelas_sem_juros', f.parcelas_sem_juros,
                                 'valor_minimo_parcela_centavos', f.valor_minimo_parcela_centavos,
                                 'metodos_habilitados', to_jsonb(f.metodos_habilitados)))
     from tenant_payment_fees f
     where f.tenant_id = p_tenant_id and f.provedor = coalesce(p_provedor, 'pagarme')),
    jsonb_build_object('success', false))
$$;

-- The active terminal settings of a tenant as {found, ...}: the fallback of the table read.
create function get_tenant_tef_config(p_tenant_id uuid)
returns jsonb
language sql stable as $$
  select coalesce(
    (select to_jsonb(c) || jsonb_build_object('found', true)
     from tenant_tef_config c
     where c.tenant_id = p_tenant_id and c.ativo
     order by c.created_at
     limit 1),
    jsonb_build_object('found', false))
$$;

create table devtools.terminal_charges (
  id text primary key,
  provider text not null,
  tenant_id uuid not null,
  order_id text not null,
  pedido_id uuid,
  amount_cents bigint not null,
  transaction_type text,
  pos_id text,
  outcome text not null,
  status_reads integer not null default 0,
  state text not null default 'pendente' check (state in ('pendente', 'aprovado', 'recusado', 'cancelado')),
  cancel_requests integer not null default 0,
  created_at timestamptz not null default now()
);
create index on devtools.terminal_charges (tenant_id, order_id);
grant select, insert, update, delete on devtools.terminal_charges to service_role;

-- What a charge of this amount does: by its last two centavo digits.
create function velatto.terminal_outcome(p_amount_cents bigint) returns text
language sql immutable as $$
  select case p_amount_cents % 100
    when 51 then 'recusa'            -- declined at the terminal (status 5)
    when 52 then 'pendente'          -- never settles; a cancel is confirmed
    when 53 then 'invalido'          -- the request is refused with details per field
    when 54 then 'lento'             -- the request answers after the client's time limit; charged
    when 55 then 'status_falha'      -- every status read fails; a cancel is confirmed
    when 56 then 'sem_estorno'       -- never settles and refuses every cancel
    when 57 then 'gateway'           -- the request answers 502 with an HTML page
    when 58 then 'erro'              -- status reads answer an unknown code (9)
    when 59 then 'imediato'          -- approved on the first status read
    when 50 then 'mudo'              -- answers after the client's time limit, never settles and
                                     -- refuses every cancel
    else 'aprova'                    -- approved on the second status read
  end
$$;

-- The staff member may act for the tenant and the token is the tenant's.
create function velatto.terminal_tenant_ok(p_tenant_id uuid, p_api_token text) returns boolean
language sql stable security definer set search_path = public as $$
  select velatto.can_access_tenant(p_tenant_id)
     and exists (select 1 from tenant_tef_config c
                 where c.tenant_id = p_tenant_id and c.ativo and c.provider = 'supertef'
                   and c.api_token = p_api_token)
$$;

-- supertef-proxy: request-payment, check-payment (by payment_uniqueid, or by order_id when the
-- request's answer was lost) and cancel-payment. Answers the proxy's JSON.
create function velatto.supertef_proxy(p_body jsonb) returns jsonb
language plpgsql security definer set search_path = public as $$
declare
  tenant uuid := nullif(p_body->>'tenant_id', '')::uuid;
  action text := p_body->>'action';
  charge devtools.terminal_charges%rowtype;
  amount bigint;
  outcome text;
  code integer;
begin
  if tenant is null or not velatto.terminal_tenant_ok(tenant, p_body->>'api_token') then
    return jsonb_build_object('success', false, 'error', 'Token do SuperTEF inválido');
  end if;
  if action = 'request-payment' then
    amount := (p_body->>'amount')::bigint;
    outcome := velatto.terminal_outcome(amount);
    if outcome = 'invalido' then
      return jsonb_build_object('success', false, 'error', 'Requisição inválida',
                                'details', jsonb_build_object(
                                  'amount', jsonb_build_array('Valor não aceito pelo terminal'),
                                  'pos_id', jsonb_build_array('Terminal ocupado')));
    end if;
    insert into devtools.terminal_charges (id, provider, tenant_id, order_id, amount_cents,
                                           transaction_type, pos_id, outcome)
    values ('stf_' || replace(gen_random_uuid()::text, '-', ''), 'supertef', tenant,
            coalesce(p_body->>'order_id', ''), amount, p_body->>'transaction_type',
            p_body->>'pos_id', outcome)
    returning * into charge;
    return jsonb_build_object('success', true, 'payment_uniqueid', charge.id,
                              'payment_message', 'Pagamento enviado ao terminal',
                              'outcome', outcome);
  end if;

  select * into charge from devtools.terminal_charges c
  where c.tenant_id = tenant and c.provider = 'supertef'
    and (c.id = p_body->>'payment_uniqueid'
         or (coalesce(p_body->>'payment_uniqueid', '') = '' and c.order_id = p_body->>'order_id'))
  order by c.created_at desc limit 1
  for update;
  if not found then
    return jsonb_build_object('success', false, 'error', 'Pagamento não encontrado');
  end if;

  if action = 'cancel-payment' then
    update devtools.terminal_charges set cancel_requests = cancel_requests + 1
    where id = charge.id;
    if charge.outcome in ('sem_estorno', 'mudo') then
      return jsonb_build_object('success', false, 'error', 'Cancelamento recusado pelo terminal');
    end if;
    update devtools.terminal_charges set state = 'cancelado' where id = charge.id;
    return jsonb_build_object('success', true);
  end if;

  if action <> 'check-payment' then
    return jsonb_build_object('success', false, 'error', 'Ação desconhecida');
  end if;
  update devtools.terminal_charges set status_reads = status_reads + 1 where id = charge.id
  returning * into charge;
  if charge.outcome = 'status_falha' then
    return jsonb_build_object('success', false, 'error', 'Falha de comunicação com o terminal');
  end if;
  if charge.state = 'pendente' then
    if charge.outcome in ('aprova', 'lento') and charge.status_reads >= 2
       or charge.outcome = 'imediato' then
      update devtools.terminal_charges set state = 'aprovado' where id = charge.id;
      charge.state := 'aprovado';
    elsif charge.outcome = 'recusa' and charge.status_reads >= 2 then
      update devtools.terminal_charges set state = 'recusado' where id = charge.id;
      charge.state := 'recusado';
    end if;
  end if;
  code := case
    when charge.outcome = 'erro' then 9
    when charge.state = 'aprovado' then 4
    when charge.state in ('cancelado', 'recusado') then 5
    when charge.status_reads = 1 then 1
    when charge.status_reads = 2 then 2
    else 3 end;
  return jsonb_build_object(
    'success', true, 'payment_status', code,
    'payment_message', case code when 1 then 'Solicitado' when 2 then 'Processando'
                                 when 3 then 'Aguardando cartão' when 4 then 'Aprovado'
                                 when 5 then 'Cancelado' else 'Erro no terminal' end,
    'payment', case when code = 4 then jsonb_build_object('payment_data', jsonb_build_object(
                 'nsu', lpad((abs(hashtext(charge.id)) % 1000000)::text, 6, '0'),
                 'authorization_code', upper(substr(md5(charge.id), 1, 6)),
                 'brand', 'VISA', 'cardholder_name', 'CLIENTE TESTE'))
               else null end);
end
$$;

-- processar-pagamento-terminal: the Stone Connect charge is an order row the terminal settles;
-- the program reads its status from `pedidos`.
create function velatto.stone_request(p_body jsonb) returns jsonb
language plpgsql security definer set search_path = public as $$
declare
  tenant uuid := velatto.staff_tenant_id();
  amount bigint := (p_body->>'amount')::bigint;
  outcome text := velatto.terminal_outcome(amount);
  serial text;
  order_id uuid;
begin
  select c.stone_terminal_serial into serial from tenant_tef_config c
  where c.tenant_id = tenant and c.ativo and c.provider = 'stone_connect';
  if tenant is null or serial is null or serial <> p_body->>'terminalSerial' then
    return jsonb_build_object('success', false, 'error', 'Terminal Stone não encontrado');
  end if;
  if outcome = 'invalido' then
    return jsonb_build_object('success', false, 'error', 'Terminal Stone recusou a cobrança');
  end if;
  insert into pedidos (tenant_id, numero_pedido, total, status, origem, forma_pagamento,
                       codigo_autorizacao)
  values (tenant, 'TEF-' || upper(substr(replace(gen_random_uuid()::text, '-', ''), 1, 10)),
          amount / 100.0,
          case when outcome in ('aprova', 'imediato', 'lento') then 'pago'
               when outcome = 'recusa' then 'cancelado' else 'pendente' end,
          'terminal', lower(p_body->>'paymentType'),
          case when outcome in ('aprova', 'imediato', 'lento')
               then 'STN' || lpad((amount % 1000000)::text, 6, '0') end)
  returning id into order_id;
  insert into devtools.terminal_charges (id, provider, tenant_id, order_id, pedido_id,
                                         amount_cents, transaction_type, outcome, state)
  values (order_id::text, 'stone_connect', tenant, coalesce(p_body->>'pedidoId', ''), order_id,
          amount, p_body->>'paymentType', outcome,
          case when outcome in ('aprova', 'imediato', 'lento') then 'aprovado'
               when outcome = 'recusa' then 'recusado' else 'pendente' end);
  return jsonb_build_object('success', true, 'orderId', order_id, 'outcome', outcome);
end
$$;

-- cancelar-pedido-terminal.
create function velatto.stone_cancel(p_body jsonb) returns jsonb
language plpgsql security definer set search_path = public as $$
declare
  charge devtools.terminal_charges%rowtype;
begin
  select * into charge from devtools.terminal_charges c
  where c.id = p_body->>'orderId' and c.provider = 'stone_connect'
    and c.tenant_id = velatto.staff_tenant_id()
  for update;
  if not found then
    return jsonb_build_object('success', false, 'error', 'Pedido não encontrado');
  end if;
  update devtools.terminal_charges set cancel_requests = cancel_requests + 1 where id = charge.id;
  if charge.outcome in ('sem_estorno', 'mudo') then
    return jsonb_build_object('success', false, 'error', 'Cancelamento recusado pelo terminal');
  end if;
  update devtools.terminal_charges set state = 'cancelado' where id = charge.id;
  update pedidos set status = 'cancelado' where id = charge.pedido_id;
  return jsonb_build_object('success', true);
end
$$;

revoke all on function velatto.supertef_proxy(jsonb), velatto.stone_request(jsonb),
  velatto.stone_cancel(jsonb) from public;
grant execute on function velatto.supertef_proxy(jsonb), velatto.stone_request(jsonb),
  velatto.stone_cancel(jsonb) to authenticated;
