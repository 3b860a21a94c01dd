-- Writing an order at the counter: order numbers, ticket codes, the stock an order takes and
-- gives back, the gifts of promotions, the price check of ticket lines and the check-in of a
-- whole order.
--
-- Stock is taken and given back under a row lock on the availability row, so two sales can never
-- both take the last unit. Every take an order makes is recorded (estoque_baixas), and giving back
-- through the order returns exactly what its takes still hold, once: a rollback that runs twice,
-- or after a lost reply, never gives stock back twice. Deleting an order gives nothing back by
-- itself; the rollback gives back first and deletes after.

-- Order numbers: one counter per tenant, moved under a row lock in its own call, so a number is
-- never issued twice, not even when the order that took it was rolled back.
create table velatto.numeradores_pedido (
  tenant_id uuid primary key references public.tenants (id) on delete cascade,
  ultimo bigint not null
);

-- Every code issued, across tenants: a code is never issued twice.
create table velatto.codigos_emitidos (
  codigo text primary key,
  tenant_id uuid not null references public.tenants (id) on delete cascade,
  emitido_em timestamptz not null default now()
);

-- The stock each order took: one row per take (a line of the order, `posicao` when the take came
-- with the whole order), given back at most once.
create table estoque_baixas (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  posicao integer,
  disponibilidade_id uuid not null references disponibilidade_ingresso (id) on delete cascade,
  lote_id uuid references lotes_ingresso (id) on delete set null,
  quantidade integer not null check (quantidade > 0),
  devolvida_em timestamptz,
  created_at timestamptz not null default now()
);
create index on estoque_baixas (pedido_id);
create unique index estoque_baixas_uma_por_linha on estoque_baixas (pedido_id, posicao)
  where posicao is not null;

-- Gifts of promotions held by an order (return tickets), and their units: each unit is a ticket
-- of the order with its own code, checked in like a participant's.
create table pedido_brindes (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  lote_id uuid references lotes_ingresso (id) on delete set null,
  promocao_id uuid references promocoes (id) on delete set null,
  promocao_nome text,
  ingresso_nome text,
  quantidade integer not null check (quantidade > 0),
  is_retorno boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index pedido_brindes_um_por_chave
  on pedido_brindes (pedido_id, tipo_ingresso_id, coalesce(lote_id, '00000000-0000-0000-0000-000000000000'),
                     coalesce(promocao_id, '00000000-0000-0000-0000-000000000000'));

create table pedido_brinde_unidades (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  brinde_id uuid not null references pedido_brindes (id) on delete cascade,
  qr_code text unique check (length(qr_code) between 8 and 32),
  checkin_realizado boolean not null default false,
  checkin_em timestamptz,
  created_at timestamptz not null default now()
);
create index on pedido_brinde_unidades (brinde_id);

select velatto.apply_tenant_policies(t)
from unnest(array['estoque_baixas', 'pedido_brindes', 'pedido_brinde_unidades']::regclass[]) t;
-- Written only by the functions below (and removed with the order).
revoke insert, update, delete on estoque_baixas, pedido_brindes, pedido_brinde_unidades
  from authenticated;

create function velatto.exigir_acesso_tenant(p_tenant_id uuid) returns void
language plpgsql stable security definer set search_path = '' as $$
begin
  if not velatto.can_access_tenant(p_tenant_id)
     and coalesce(auth.role(), '') <> 'service_role' then
    raise exception 'Sem acesso a esta empresa' using errcode = '42501';
  end if;
end
$$;

-- The order, when the caller may act for its tenant.
create function velatto.pedido_do_chamador(p_pedido_id uuid) returns public.pedidos
language plpgsql stable security definer set search_path = '' as $$
declare
  pedido public.pedidos;
begin
  select * into pedido from public.pedidos p where p.id = p_pedido_id;
  if not found or (not velatto.can_access_tenant(pedido.tenant_id)
                   and coalesce(auth.role(), '') <> 'service_role') then
    raise exception 'Pedido não encontrado' using errcode = 'P0001';
  end if;
  return pedido;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Order numbers

create function gerar_numero_pedido(p_tenant_id uuid) returns text
language plpgsql security definer set search_path = '' as $$
declare
  numero bigint;
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  -- The first number of a tenant comes after any numeric number its orders already carry.
  insert into velatto.numeradores_pedido (tenant_id, ultimo)
  select p_tenant_id, coalesce(max(p.numero_pedido::bigint), 0)
  from public.pedidos p
  where p.tenant_id = p_tenant_id and p.numero_pedido ~ '^[0-9]{1,18}$'
  on conflict (tenant_id) do nothing;
  update velatto.numeradores_pedido set ultimo = ultimo + 1
  where tenant_id = p_tenant_id
  returning ultimo into numero;
  return numero::text;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Ticket codes: 12 characters from an alphabet without look-alikes (no 0/O, 1/I/L).

create function velatto.codigo_aleatorio() returns text
language plpgsql volatile set search_path = '' as $$
declare
  alfabeto constant text := 'ABCDEFGHJKMNPQRSTUVWXYZ23456789';
  bytes bytea;
  codigo text := '';
  b integer;
begin
  while length(codigo) < 12 loop
    bytes := extensions.gen_random_bytes(16);
    for i in 0 .. 15 loop
      b := get_byte(bytes, i);
      -- 248 = 8 × 31: larger bytes are dropped so every character is equally likely.
      if b < 248 and length(codigo) < 12 then
        codigo := codigo || substr(alfabeto, b % 31 + 1, 1);
      end if;
    end loop;
  end loop;
  return codigo;
end
$$;

create function gerar_qr_codes_unicos(p_tenant_id uuid, p_quantidade integer) returns text[]
language plpgsql security definer set search_path = '' as $$
declare
  codigos text[] := '{}';
  candidato text;
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  if p_quantidade is null or p_quantidade < 1 or p_quantidade > 2000 then
    raise exception 'Quantidade inválida de códigos (1 a 2000)' using errcode = 'P0001';
  end if;
  while coalesce(cardinality(codigos), 0) < p_quantidade loop
    candidato := velatto.codigo_aleatorio();
    -- Codes written before this table existed (or by hand) count as issued too.
    continue when exists (select 1 from public.pessoas_ingresso p
                          where p.tenant_id = p_tenant_id and p.qr_code = candidato);
    insert into velatto.codigos_emitidos (codigo, tenant_id) values (candidato, p_tenant_id)
    on conflict (codigo) do nothing;
    if found then
      codigos := codigos || candidato;
    end if;
  end loop;
  return codigos;
end
$$;

create function gerar_qr_code_unico(p_tenant_id uuid) returns text
language sql security definer set search_path = '' as $$
  select (public.gerar_qr_codes_unicos(p_tenant_id, 1))[1]
$$;

-- ---------------------------------------------------------------------------------------------
-- Ticket stock

-- A business refusal (P0001), with a hint when there is one.
create function velatto.recusar(p_mensagem text, p_dica text) returns void
language plpgsql volatile set search_path = '' as $$
begin
  if p_dica is null then
    raise exception '%', p_mensagem using errcode = 'P0001';
  end if;
  raise exception '%', p_mensagem using errcode = 'P0001', hint = p_dica;
end
$$;

-- Takes `p_quantidade` units of an availability row already locked by the caller, or refuses
-- (P0001, with `p_dica` as the hint) without taking any. With an order the take is recorded.
create function velatto.baixar_estoque(p_disponibilidade_id uuid, p_quantidade integer,
                                       p_lote_id uuid, p_forcar_encerramento boolean,
                                       p_forcar_estoque boolean, p_pedido public.pedidos,
                                       p_posicao integer, p_dica text)
returns void language plpgsql security definer set search_path = '' as $$
declare
  linha public.disponibilidade_ingresso;
begin
  if p_quantidade is null or p_quantidade <= 0 then
    perform velatto.recusar('Quantidade inválida', p_dica);
  end if;
  select * into linha from public.disponibilidade_ingresso d where d.id = p_disponibilidade_id;
  if not found or (not velatto.can_access_tenant(linha.tenant_id)
                   and coalesce(auth.role(), '') <> 'service_role')
     or (p_pedido.id is not null and p_pedido.tenant_id <> linha.tenant_id) then
    perform velatto.recusar('Disponibilidade não encontrada', p_dica);
  end if;
  if p_lote_id is not null and not exists (
       select 1 from public.lotes_ingresso l
       where l.id = p_lote_id and l.tipo_ingresso_id = linha.tipo_ingresso_id
         and (l.disponibilidade_id is null or l.disponibilidade_id = linha.id)) then
    perform velatto.recusar('Lote não encontrado', p_dica);
  end if;
  if linha.venda_encerra_em is not null and linha.venda_encerra_em <= now()
     and not coalesce(p_forcar_encerramento, false) then
    perform velatto.recusar('Vendas encerradas para esta data', p_dica);
  end if;
  if linha.estoque_disponivel < p_quantidade and not coalesce(p_forcar_estoque, false) then
    perform velatto.recusar(format('Estoque insuficiente: restam %s',
                                   greatest(linha.estoque_disponivel, 0)), p_dica);
  end if;
  update public.disponibilidade_ingresso set estoque_disponivel = estoque_disponivel - p_quantidade
  where id = p_disponibilidade_id;
  if p_pedido.id is not null then
    insert into public.estoque_baixas (tenant_id, pedido_id, posicao, disponibilidade_id, lote_id,
                                       quantidade)
    values (linha.tenant_id, p_pedido.id, p_posicao, p_disponibilidade_id, p_lote_id,
            p_quantidade);
  end if;
end
$$;

create function decrementar_estoque(p_disponibilidade_id uuid, p_quantidade integer,
                                    p_lote_id uuid, p_forcar_encerramento boolean,
                                    p_forcar_estoque boolean, p_pedido_id uuid)
returns void language plpgsql security definer set search_path = '' as $$
declare
  pedido public.pedidos;
begin
  if p_pedido_id is not null then
    pedido := velatto.pedido_do_chamador(p_pedido_id);
  end if;
  perform 1 from public.disponibilidade_ingresso d where d.id = p_disponibilidade_id for update;
  perform velatto.baixar_estoque(p_disponibilidade_id, p_quantidade, p_lote_id,
                                 p_forcar_encerramento, p_forcar_estoque, pedido, null, null);
end
$$;

-- All lines of an order at once, all or nothing. Lines:
-- [{posicao, disponibilidade_id, lote_id|null, quantidade, forcar_estoque, forcar_encerramento}].
-- A line whose position this order already took is skipped, so a retry after a lost reply takes
-- nothing twice. A refusal names the failing line's position in the hint.
create function decrementar_estoque_pedido(p_pedido_id uuid, p_linhas jsonb) returns void
language plpgsql security definer set search_path = '' as $$
declare
  pedido public.pedidos := velatto.pedido_do_chamador(p_pedido_id);
  linha record;
begin
  if jsonb_typeof(p_linhas) is distinct from 'array' then
    raise exception 'Linhas inválidas' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_linhas) e
             where jsonb_typeof(e) <> 'object' or jsonb_typeof(e->'posicao') <> 'number'
                or jsonb_typeof(e->'disponibilidade_id') <> 'string') then
    raise exception 'Linhas inválidas: cada linha precisa de posicao e disponibilidade_id'
      using errcode = 'P0001';
  end if;
  if (select count(*) <> count(distinct (e->>'posicao')::integer)
      from jsonb_array_elements(p_linhas) e) then
    raise exception 'Linhas inválidas: posição repetida' using errcode = 'P0001';
  end if;
  -- Concurrent takes of this order wait here; rows are then locked in one fixed order (by id),
  -- so two orders taking the same rows never deadlock.
  perform 1 from public.pedidos p where p.id = p_pedido_id for no key update;
  perform 1 from public.disponibilidade_ingresso d
  where d.id in (select (e->>'disponibilidade_id')::uuid from jsonb_array_elements(p_linhas) e)
  order by d.id
  for update;
  for linha in
    select (e->>'posicao')::integer as posicao, (e->>'disponibilidade_id')::uuid as disponibilidade,
           nullif(e->>'lote_id', '')::uuid as lote, (e->>'quantidade')::integer as quantidade,
           coalesce((e->>'forcar_estoque')::boolean, false) as forcar_estoque,
           coalesce((e->>'forcar_encerramento')::boolean, false) as forcar_encerramento
    from jsonb_array_elements(p_linhas) e
    order by 1
  loop
    continue when exists (select 1 from public.estoque_baixas b
                          where b.pedido_id = p_pedido_id and b.posicao = linha.posicao);
    perform velatto.baixar_estoque(linha.disponibilidade, linha.quantidade, linha.lote,
                                   linha.forcar_encerramento, linha.forcar_estoque, pedido,
                                   linha.posicao, linha.posicao::text);
  end loop;
end
$$;

-- Gives back the takes of an order still held (all of them, or those of one availability and
-- optionally one lot), marking them given back; answers the units given back.
create function velatto.devolver_baixas(p_pedido_id uuid, p_disponibilidade_id uuid,
                                        p_lote_id uuid)
returns integer language plpgsql security definer set search_path = '' as $$
declare
  total integer;
begin
  -- Availability rows first, in id order (as the takes lock them), then the takes.
  perform 1 from public.disponibilidade_ingresso d
  where d.id in (select b.disponibilidade_id from public.estoque_baixas b
                 where b.pedido_id = p_pedido_id and b.devolvida_em is null
                   and (p_disponibilidade_id is null or b.disponibilidade_id = p_disponibilidade_id))
  order by d.id
  for update;
  with devolvidas as (
    update public.estoque_baixas b set devolvida_em = now()
    where b.pedido_id = p_pedido_id and b.devolvida_em is null
      and (p_disponibilidade_id is null or b.disponibilidade_id = p_disponibilidade_id)
      and (p_lote_id is null or b.lote_id = p_lote_id)
    returning b.disponibilidade_id, b.quantidade
  ),
  por_linha as (
    select disponibilidade_id, sum(quantidade)::integer as quantidade
    from devolvidas group by disponibilidade_id
  ),
  atualizadas as (
    update public.disponibilidade_ingresso d set estoque_disponivel = d.estoque_disponivel + l.quantidade
    from por_linha l where d.id = l.disponibilidade_id
    returning l.quantidade
  )
  select coalesce(sum(quantidade), 0)::integer into total from atualizadas;
  return total;
end
$$;

-- Without an order: adds the quantity back. With one: gives back what that order's takes of the
-- availability (and lot, when given) still hold, exactly once; the quantity is not used.
create function incrementar_estoque(p_disponibilidade_id uuid, p_quantidade integer,
                                    p_lote_id uuid default null, p_pedido_id uuid default null)
returns void language plpgsql security definer set search_path = '' as $$
declare
  tenant uuid;
begin
  if p_pedido_id is not null then
    perform velatto.pedido_do_chamador(p_pedido_id);
    perform velatto.devolver_baixas(p_pedido_id, p_disponibilidade_id, p_lote_id);
    return;
  end if;
  if p_quantidade is null or p_quantidade <= 0 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  select d.tenant_id into tenant from public.disponibilidade_ingresso d
  where d.id = p_disponibilidade_id for update;
  if not found or (not velatto.can_access_tenant(tenant)
                   and coalesce(auth.role(), '') <> 'service_role') then
    raise exception 'Disponibilidade não encontrada' using errcode = 'P0001';
  end if;
  update public.disponibilidade_ingresso set estoque_disponivel = estoque_disponivel + p_quantidade
  where id = p_disponibilidade_id;
end
$$;

create function devolver_estoque_pedido(p_pedido_id uuid) returns integer
language plpgsql security definer set search_path = '' as $$
begin
  perform velatto.pedido_do_chamador(p_pedido_id);
  return velatto.devolver_baixas(p_pedido_id, null, null);
end
$$;

create function incrementar_estoque_dia_unico(p_ingresso_id uuid, p_quantidade integer)
returns void language plpgsql security definer set search_path = '' as $$
declare
  tenant uuid;
begin
  if p_quantidade is null or p_quantidade <= 0 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  select i.tenant_id into tenant from public.ingressos_dia_unico i
  where i.id = p_ingresso_id for update;
  if not found or (not velatto.can_access_tenant(tenant)
                   and coalesce(auth.role(), '') <> 'service_role') then
    raise exception 'Ingresso dia único não encontrado' using errcode = 'P0001';
  end if;
  update public.ingressos_dia_unico set estoque_disponivel = estoque_disponivel + p_quantidade
  where id = p_ingresso_id;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Gifts of promotions

-- Makes the order's gifts equal to the list [{ingressoId, loteId, quantidade, promocaoId,
-- promocaoNome, ingressoNome, isRetorno}] (entries of one ticket, lot and promotion add up;
-- gifts left out of the list go). Each gift holds one unit per ticket; units get their codes from
-- gerar_qrcodes_pedido. Syncing the same list again changes nothing.
create function sincronizar_brindes_pedido(p_pedido_id uuid, p_brindes jsonb)
returns table (id uuid, tipo_ingresso_id uuid, lote_id uuid, promocao_id uuid,
               promocao_nome text, ingresso_nome text, is_retorno boolean,
               quantidade_antes integer, quantidade_depois integer)
language plpgsql security definer set search_path = '' as $$
#variable_conflict use_column
declare
  pedido public.pedidos := velatto.pedido_do_chamador(p_pedido_id);
  brinde record;
  atual public.pedido_brindes;
  mantidos uuid[] := '{}';
  antes integer;
  unidades integer;
begin
  if p_brindes is not null and jsonb_typeof(p_brindes) <> 'array' then
    raise exception 'Lista de brindes inválida' using errcode = 'P0001';
  end if;
  perform 1 from public.pedidos p where p.id = p_pedido_id for no key update;
  for brinde in
    select (e->>'ingressoId')::uuid as tipo, nullif(e->>'loteId', '')::uuid as lote,
           nullif(e->>'promocaoId', '')::uuid as promocao,
           max(e->>'promocaoNome') as promocao_nome, max(e->>'ingressoNome') as ingresso_nome,
           bool_or(coalesce((e->>'isRetorno')::boolean, true)) as retorno,
           sum(coalesce((e->>'quantidade')::integer, 0))::integer as quantidade
    from jsonb_array_elements(coalesce(p_brindes, '[]')) e
    group by 1, 2, 3
    having sum(coalesce((e->>'quantidade')::integer, 0)) > 0
  loop
    if brinde.tipo is null or not exists (select 1 from public.tipos_ingresso t
                                          where t.id = brinde.tipo
                                            and t.tenant_id = pedido.tenant_id) then
      raise exception 'Ingresso do brinde não encontrado' using errcode = 'P0001';
    end if;
    select * into atual from public.pedido_brindes b
    where b.pedido_id = p_pedido_id and b.tipo_ingresso_id = brinde.tipo
      and b.lote_id is not distinct from brinde.lote and b.promocao_id is not distinct from brinde.promocao;
    antes := coalesce(atual.quantidade, 0);
    if atual.id is null then
      insert into public.pedido_brindes (tenant_id, pedido_id, tipo_ingresso_id, lote_id,
                                         promocao_id, promocao_nome, ingresso_nome, quantidade,
                                         is_retorno)
      values (pedido.tenant_id, p_pedido_id, brinde.tipo, brinde.lote, brinde.promocao,
              brinde.promocao_nome, brinde.ingresso_nome, brinde.quantidade, brinde.retorno)
      returning * into atual;
    else
      update public.pedido_brindes b
      set quantidade = brinde.quantidade, promocao_nome = brinde.promocao_nome,
          ingresso_nome = brinde.ingresso_nome, is_retorno = brinde.retorno, updated_at = now()
      where b.id = atual.id
      returning * into atual;
    end if;
    -- One unit per ticket: add the missing ones, or drop the extra ones (unused ones first).
    select count(*) into unidades from public.pedido_brinde_unidades u where u.brinde_id = atual.id;
    if unidades < atual.quantidade then
      insert into public.pedido_brinde_unidades (tenant_id, brinde_id)
      select pedido.tenant_id, atual.id from generate_series(1, atual.quantidade - unidades);
    elsif unidades > atual.quantidade then
      delete from public.pedido_brinde_unidades u
      where u.id in (select x.id from public.pedido_brinde_unidades x where x.brinde_id = atual.id
                     order by x.checkin_realizado, x.qr_code is not null, x.created_at desc
                     limit unidades - atual.quantidade);
    end if;
    mantidos := mantidos || atual.id;
    id := atual.id;
    tipo_ingresso_id := atual.tipo_ingresso_id;
    lote_id := atual.lote_id;
    promocao_id := atual.promocao_id;
    promocao_nome := atual.promocao_nome;
    ingresso_nome := atual.ingresso_nome;
    is_retorno := atual.is_retorno;
    quantidade_antes := antes;
    quantidade_depois := atual.quantidade;
    return next;
  end loop;
  delete from public.pedido_brindes b
  where b.pedido_id = p_pedido_id and not (b.id = any (mantidos));
end
$$;

-- Codes for the order's gift units that have none.
create function gerar_qrcodes_pedido(p_pedido_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  pedido public.pedidos := velatto.pedido_do_chamador(p_pedido_id);
  faltam uuid[];
  codigos text[];
begin
  select array_agg(u.id order by u.created_at, u.id) into faltam
  from public.pedido_brinde_unidades u
  join public.pedido_brindes b on b.id = u.brinde_id
  where b.pedido_id = p_pedido_id and u.qr_code is null;
  if coalesce(cardinality(faltam), 0) = 0 then
    return;
  end if;
  codigos := public.gerar_qr_codes_unicos(pedido.tenant_id, cardinality(faltam));
  update public.pedido_brinde_unidades u set qr_code = c.codigo
  from unnest(faltam, codigos) as c (id, codigo)
  where u.id = c.id and u.qr_code is null;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Price check of ticket lines

-- The level prices resolve their tables in public whoever calls them (the check below calls them
-- with an empty search path).
alter function calcular_bar_lote_multi(uuid[], date, date) set search_path = public;

-- The rate in force for a ticket type on a day and a lot category, as the counter's catalogue
-- prices it: when the type's fluctuation set-up is active and has a level on that day with a
-- price for the category, that price (named after the level); otherwise the stored prices of the
-- day's active lots of that category (named after the lot). No row: nothing to compare with.
create function velatto.tarifas_vigentes(p_tipo_ingresso_id uuid, p_data date,
                                         p_categoria_lote_id uuid)
returns table (preco numeric, nome text)
language plpgsql stable security definer set search_path = '' as $$
begin
  return query
  select b.preco, b.nome from public.calcular_bar_lote_multi(array[p_tipo_ingresso_id], p_data,
                                                             p_data) b
  where b.categoria_lote_id = p_categoria_lote_id
  limit 1;
  if found then
    return;
  end if;
  return query
  select l.preco, l.nome
  from public.disponibilidade_ingresso d
  join public.lotes_ingresso l on l.disponibilidade_id = d.id
  where d.tipo_ingresso_id = p_tipo_ingresso_id and d.data = p_data and d.ativo
    and l.ativo and l.categoria_lote_id = p_categoria_lote_id
  order by l.preco, l.ordem;
end
$$;

-- Items [{tipo_ingresso_id, data, categoria_lote_id, preco_unitario, quantidade}]; answers
-- {valido, divergencias: [{index, data, bar_nome, tipo_ingresso_id, categoria_lote_id,
-- preco_informado, preco_vigente}]} for the items whose price differs from every rate in force
-- by more than the tolerance. Prices are compared as exact decimals.
create function validar_preco_pedido(p_itens jsonb, p_tolerancia numeric default 0.01)
returns jsonb language plpgsql stable security definer set search_path = '' as $$
declare
  item record;
  tenant uuid;
  tolerancia numeric := abs(coalesce(p_tolerancia, 0.01));
  vigente record;
  preco_vigente numeric;
  bar_nome text;
  divergencias jsonb := '[]';
begin
  if jsonb_typeof(p_itens) is distinct from 'array' then
    raise exception 'Itens inválidos' using errcode = 'P0001';
  end if;
  for item in
    select (e.ordinal - 1)::integer as indice,
           nullif(e.valor->>'tipo_ingresso_id', '')::uuid as tipo,
           left(e.valor->>'data', 10)::date as dia,
           nullif(e.valor->>'categoria_lote_id', '')::uuid as categoria,
           (e.valor->>'preco_unitario')::numeric as preco
    from jsonb_array_elements(p_itens) with ordinality as e (valor, ordinal)
    order by e.ordinal
  loop
    select t.tenant_id into tenant from public.tipos_ingresso t where t.id = item.tipo;
    if not found or (not velatto.can_access_tenant(tenant)
                     and coalesce(auth.role(), '') <> 'service_role') then
      raise exception 'Tipo de ingresso não encontrado' using errcode = 'P0001';
    end if;
    continue when item.categoria is null or item.dia is null or item.preco is null;
    -- The closest of the rates in force is the one the item was priced with.
    preco_vigente := null;
    for vigente in select * from velatto.tarifas_vigentes(item.tipo, item.dia, item.categoria)
    loop
      if preco_vigente is null or abs(vigente.preco - item.preco) < abs(preco_vigente - item.preco)
      then
        preco_vigente := vigente.preco;
        bar_nome := vigente.nome;
      end if;
    end loop;
    continue when preco_vigente is null or abs(preco_vigente - item.preco) <= tolerancia;
    divergencias := divergencias || jsonb_build_object(
      'index', item.indice, 'data', to_char(item.dia, 'YYYY-MM-DD'), 'bar_nome', bar_nome,
      'tipo_ingresso_id', item.tipo, 'categoria_lote_id', item.categoria,
      'preco_informado', item.preco, 'preco_vigente', preco_vigente);
  end loop;
  return jsonb_build_object('valido', jsonb_array_length(divergencias) = 0,
                            'divergencias', divergencias);
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Check-in of a list of codes

-- For each code in turn: a participant's or a gift unit's code of this tenant, not used yet, of a
-- paid order, is checked in now; anything else fails with the reason. A code of another tenant
-- reads as unknown. A code sent twice succeeds once and then reads as already used.
create function realizar_checkin_painel_lote(p_qr_codes text[], p_tenant_id uuid) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  codigos text[] := coalesce(p_qr_codes, '{}');
  codigo text;
  achados integer;
  livres integer;
  status_pedido text;
  motivo text;
  sucessos integer := 0;
  resultados jsonb := '[]';
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  -- Every row the list names is locked up front, in id order.
  perform 1 from public.pessoas_ingresso p
  where p.tenant_id = p_tenant_id and p.qr_code = any (codigos)
  order by p.id for update;
  perform 1 from public.pedido_brinde_unidades u
  where u.tenant_id = p_tenant_id and u.qr_code = any (codigos)
  order by u.id for update;
  foreach codigo in array codigos loop
    motivo := null;
    select count(*), count(*) filter (where not p.checkin_realizado), min(pe.status)
    into achados, livres, status_pedido
    from public.pessoas_ingresso p
    join public.itens_pedido i on i.id = p.item_pedido_id
    join public.pedidos pe on pe.id = i.pedido_id
    where p.tenant_id = p_tenant_id and p.qr_code = codigo;
    if achados = 0 then
      select count(*), count(*) filter (where not u.checkin_realizado), min(pe.status)
      into achados, livres, status_pedido
      from public.pedido_brinde_unidades u
      join public.pedido_brindes b on b.id = u.brinde_id
      join public.pedidos pe on pe.id = b.pedido_id
      where u.tenant_id = p_tenant_id and u.qr_code = codigo;
    end if;
    if codigo is null or achados = 0 then
      motivo := 'QR code não encontrado';
    elsif livres = 0 then
      motivo := 'Ingresso já utilizado';
    elsif status_pedido <> 'pago' then
      motivo := format('Pedido não está pago (%s)', status_pedido);
    else
      update public.pessoas_ingresso set checkin_realizado = true, checkin_em = now()
      where tenant_id = p_tenant_id and qr_code = codigo and not checkin_realizado;
      update public.pedido_brinde_unidades set checkin_realizado = true, checkin_em = now()
      where tenant_id = p_tenant_id and qr_code = codigo and not checkin_realizado;
      sucessos := sucessos + 1;
    end if;
    resultados := resultados || jsonb_build_object('qr_code', codigo, 'ok', motivo is null,
                                                   'motivo', motivo);
  end loop;
  return jsonb_build_object('sucessos', sucessos, 'total', cardinality(codigos),
                            'falhas', cardinality(codigos) - sucessos, 'resultados', resultados);
end
$$;
