-- Coupons: usage limits (in total and per customer), a minimum order value, ticket types and
-- weekdays they are valid for; validar_cupom with a fixed order of checks; and the use counted
-- when the order is written, so two counters can never both sell the last use of a coupon.

alter table cupons
  add column limite_uso_por_cliente integer check (limite_uso_por_cliente > 0),
  add column tipo_ingresso_ids uuid[],
  add column dias_semana integer[]
    check (dias_semana is null or dias_semana <@ array[0, 1, 2, 3, 4, 5, 6]),
  add constraint cupons_usos_no_limite check (limite_uso is null or usos <= limite_uso) not valid;

-- One row per order that used a coupon; removed with the order (which gives the use back).
create table cupom_usos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  cupom_id uuid not null references cupons (id) on delete cascade,
  pedido_id uuid not null unique references pedidos (id) on delete cascade,
  cliente_id uuid references usuarios (id) on delete set null,
  created_at timestamptz not null default now()
);
create index on cupom_usos (cupom_id, cliente_id);
select velatto.apply_tenant_policies('public.cupom_usos');
revoke insert, update, delete on cupom_usos from authenticated;

-- Never more discount than the subtotal on an order.
alter table pedidos add constraint pedidos_desconto_ate_subtotal check (desconto <= subtotal) not valid;

-- pt-BR currency text ("R$ 1.234,56") for refusal texts.
create function velatto.brl(p_valor numeric) returns text
language sql immutable as $$
  select 'R$ ' || replace(replace(replace(to_char(round(p_valor, 2), 'FM999G999G999G990D00'),
                                          ',', '#'), '.', ','), '#', '.')
$$;

-- The instant a coupon stops being valid. An end written as a day (midnight, in the park's time
-- zone or in UTC) lasts the whole of that day in the park.
create function velatto.cupom_fim(p_fim timestamptz, p_tenant_id uuid) returns timestamptz
language sql stable security definer set search_path = '' as $$
  with tz as (select coalesce((select t.fuso_horario from public.tenants t
                               where t.id = p_tenant_id), 'America/Sao_Paulo') as nome)
  select case
    when p_fim is null then null
    when (p_fim at time zone tz.nome)::time = '00:00'
      then (((p_fim at time zone tz.nome)::date + 1)::timestamp) at time zone tz.nome
    when (p_fim at time zone 'UTC')::time = '00:00'
      then (((p_fim at time zone 'UTC')::date + 1)::timestamp) at time zone tz.nome
    else p_fim
  end
  from tz
$$;

grant execute on function velatto.brl(numeric), velatto.cupom_fim(timestamptz, uuid)
  to authenticated, service_role;

-- Validates a typed code against the order being assembled. The checks run in this order and the
-- first that fails answers {valido: false, erro}: code, active, validity dates, total uses, uses
-- by this customer, minimum order value, linked promotion, ticket types and use days. A valid
-- coupon answers the applied-coupon fields with the discount on `p_valor_pedido`.
create function validar_cupom(p_codigo text, p_tenant_id uuid, p_cliente_id uuid default null,
                              p_cpf text default null, p_valor_pedido numeric default 0,
                              p_produtos_ids uuid[] default null, p_datas_uso date[] default null)
returns jsonb
language plpgsql stable as $$
declare
  c public.cupons;
  p public.promocoes;
  hoje date := velatto.tenant_today(p_tenant_id);
  usados integer;
  desconto numeric;
  refused constant jsonb := '{"valido": false}';
begin
  if not velatto.can_access_tenant(p_tenant_id) then
    return refused || jsonb_build_object('erro', 'Cupom não encontrado');
  end if;
  select * into c from public.cupons
  where tenant_id = p_tenant_id and codigo = upper(btrim(coalesce(p_codigo, '')));
  if not found then
    return refused || jsonb_build_object('erro', 'Cupom não encontrado');
  end if;
  if not c.ativo then
    return refused || jsonb_build_object('erro', 'Cupom inativo');
  end if;
  if c.validade_inicio is not null and now() < c.validade_inicio then
    return refused || jsonb_build_object('erro', 'Cupom ainda não está válido');
  end if;
  if c.validade_fim is not null and now() >= velatto.cupom_fim(c.validade_fim, p_tenant_id) then
    return refused || jsonb_build_object('erro', 'Cupom expirado');
  end if;
  if c.limite_uso is not null and c.usos >= c.limite_uso then
    return refused || jsonb_build_object('erro', 'Cupom esgotado');
  end if;
  if c.limite_uso_por_cliente is not null then
    if p_cliente_id is null then
      return refused || jsonb_build_object('erro', 'Selecione o cliente para usar este cupom');
    end if;
    select count(*) into usados from public.cupom_usos u
    where u.cupom_id = c.id and u.cliente_id = p_cliente_id;
    if usados >= c.limite_uso_por_cliente then
      return refused || jsonb_build_object('erro', 'Cupom já utilizado por este cliente');
    end if;
  end if;
  if c.valor_minimo_pedido is not null and coalesce(p_valor_pedido, 0) < c.valor_minimo_pedido then
    return refused || jsonb_build_object(
      'erro', 'Valor mínimo do pedido para este cupom: ' || velatto.brl(c.valor_minimo_pedido));
  end if;
  if c.promocao_id is not null then
    select * into p from public.promocoes where id = c.promocao_id;
    if not found or not p.ativo
       or not velatto.in_window(p.venda_modo, p.venda_inicio, p.venda_fim, p.venda_datas, hoje)
       or exists (select 1 from unnest(coalesce(p_datas_uso, '{}')) d
                  where not velatto.in_window(p.produto_modo, p.produto_inicio, p.produto_fim,
                                              p.produto_datas, d)) then
      return refused || jsonb_build_object('erro', 'Cupom vinculado a uma promoção indisponível');
    end if;
  end if;
  if c.tipo_ingresso_ids is not null and cardinality(c.tipo_ingresso_ids) > 0
     and not coalesce(p_produtos_ids && c.tipo_ingresso_ids, false) then
    return refused || jsonb_build_object('erro', 'Cupom não válido para os ingressos do pedido');
  end if;
  if c.dias_semana is not null and cardinality(c.dias_semana) > 0
     and exists (select 1 from unnest(coalesce(p_datas_uso, '{}')) d
                 where extract(dow from d)::integer <> all (c.dias_semana)) then
    return refused || jsonb_build_object('erro', 'Cupom não válido para as datas de uso');
  end if;

  if c.tipo_desconto = 'percentual' then
    desconto := greatest(coalesce(p_valor_pedido, 0), 0) * c.valor / 100;
    if coalesce(c.valor_maximo_desconto, 0) <> 0 and desconto > c.valor_maximo_desconto then
      desconto := c.valor_maximo_desconto;
    end if;
  else
    desconto := least(c.valor, greatest(coalesce(p_valor_pedido, 0), 0));
  end if;
  return jsonb_build_object(
    'valido', true, 'cupom_id', c.id, 'codigo', c.codigo, 'nome', c.nome,
    'tipo_desconto', c.tipo_desconto, 'valor', c.valor, 'valor_desconto', round(desconto, 2),
    'valor_maximo_desconto', c.valor_maximo_desconto,
    'aplicar_em_adicionais', c.aplicar_em_adicionais,
    'adicionais_elegiveis', to_jsonb(c.adicionais_elegiveis),
    'mensagem_aviso', c.mensagem_aviso, 'acumulavel', c.acumulavel);
end
$$;

-- Counts a coupon's use when an order naming it is written. The coupon row is locked by the
-- update, so concurrent orders queue on it: the one that finds no use left is refused with a
-- message for the operator, and its transaction (or the finalization's rollback, which deletes
-- the order) leaves the coupon as it was.
create function velatto.count_coupon_use() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  c public.cupons;
  usados integer;
begin
  if tg_op = 'UPDATE' then
    if new.cupom_id is not distinct from old.cupom_id then
      return new;
    end if;
    delete from public.cupom_usos where pedido_id = old.id;
  end if;
  if new.cupom_id is null then
    return new;
  end if;
  update public.cupons set usos = usos + 1
  where id = new.cupom_id and (limite_uso is null or usos < limite_uso)
  returning * into c;
  if not found then
    select * into c from public.cupons where id = new.cupom_id;
    raise exception 'Cupom esgotado: o cupom % já atingiu o limite de usos.', c.codigo
      using errcode = 'P0001';
  end if;
  if not c.ativo or (c.validade_fim is not null
                     and now() >= velatto.cupom_fim(c.validade_fim, c.tenant_id)) then
    raise exception 'Cupom indisponível: o cupom % não está mais válido.', c.codigo
      using errcode = 'P0001';
  end if;
  if c.limite_uso_por_cliente is not null and new.cliente_id is not null then
    select count(*) into usados from public.cupom_usos u
    where u.cupom_id = c.id and u.cliente_id = new.cliente_id;
    if usados >= c.limite_uso_por_cliente then
      raise exception 'Cupom já utilizado por este cliente: %.', c.codigo using errcode = 'P0001';
    end if;
  end if;
  insert into public.cupom_usos (tenant_id, cupom_id, pedido_id, cliente_id)
  values (new.tenant_id, new.cupom_id, new.id, new.cliente_id);
  return new;
end
$$;
create trigger pedidos_cupom_uso after insert or update of cupom_id on pedidos
  for each row execute function velatto.count_coupon_use();

-- A use removed (its order deleted, or the order's coupon changed) is given back.
create function velatto.give_back_coupon_use() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.cupons set usos = greatest(usos - 1, 0) where id = old.cupom_id;
  return old;
end
$$;
create trigger cupom_usos_devolve after delete on cupom_usos
  for each row execute function velatto.give_back_coupon_use();
