-- Lodging booking: the physical units of each accommodation type and the units a reservation
-- holds, the nightly units a reservation takes and gives back, what paying or expiring a link does
-- to its reservations, the lodging quote with its page, and the price check of reservations.
--
-- Nightly units are taken under row locks on the nights' availability rows, always in date
-- order, so two counters selling the last unit are serialised and never deadlock. Every take made
-- for a reservation is recorded, and giving back through the reservation returns what those takes
-- still hold, once: the program's give-back after a shortage, the deletion of the reservation (or
-- of its order) and the cancellation of a reservation may all happen, in any order, and the units
-- come back exactly once.

create extension if not exists btree_gist with schema extensions;

-- Statuses of a reservation that no longer holds anything.
create function velatto.reserva_encerrada(p_status text) returns boolean
language sql immutable as $$
  select p_status in ('cancelada', 'expirada')
$$;

-- ---------------------------------------------------------------------------------------------
-- Physical units

create table unidades_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  nome text not null check (nome <> ''),
  ordem integer not null default 0,
  ativo boolean not null default true,
  created_at timestamptz not null default now(),
  unique (acomodacao_id, nome)
);
create index on unidades_acomodacao (acomodacao_id, ordem);
select velatto.apply_tenant_policies('public.unidades_acomodacao');

-- A type always has at least `quantidade_unidades` units: missing ones are added, numbered after
-- the existing ones (never removed: a unit may hold reservations).
create function velatto.completar_unidades(p_acomodacao_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  tipo public.tipos_acomodacao;
  existentes integer;
begin
  select * into tipo from public.tipos_acomodacao t where t.id = p_acomodacao_id;
  if not found then
    return;
  end if;
  select count(*) into existentes from public.unidades_acomodacao u
  where u.acomodacao_id = tipo.id;
  insert into public.unidades_acomodacao (tenant_id, acomodacao_id, nome, ordem)
  select tipo.tenant_id, tipo.id, tipo.nome || ' ' || n, n
  from generate_series(existentes + 1, tipo.quantidade_unidades) n
  on conflict (acomodacao_id, nome) do nothing;
end
$$;

create function velatto.unidades_do_tipo() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform velatto.completar_unidades(new.id);
  return null;
end
$$;
create trigger completar_unidades after insert or update of quantidade_unidades
  on tipos_acomodacao for each row execute function velatto.unidades_do_tipo();

select velatto.completar_unidades(t.id) from tipos_acomodacao t;

-- ---------------------------------------------------------------------------------------------
-- Units held by reservations: a unit is never held by two reservations on one night.

create table reserva_unidades (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  reserva_id uuid not null references reservas (id) on delete cascade,
  unidade_id uuid not null references unidades_acomodacao (id) on delete cascade,
  noites daterange not null check (not isempty(noites) and lower_inc(noites)
                                   and not upper_inc(noites)),
  created_at timestamptz not null default now(),
  unique (reserva_id, unidade_id),
  constraint reserva_unidades_sem_sobreposicao
    exclude using gist (unidade_id with =, noites with &&)
);
create index on reserva_unidades (reserva_id);
select velatto.apply_tenant_policies('public.reserva_unidades');
-- Written only by the functions below (and removed with the reservation).
revoke insert, update, delete on reserva_unidades from authenticated;

-- The reservation, locked, when the caller may act for its tenant.
create function velatto.reserva_do_chamador(p_reserva_id uuid) returns public.reservas
language plpgsql security definer set search_path = '' as $$
declare
  reserva public.reservas;
begin
  select * into reserva from public.reservas r where r.id = p_reserva_id for update;
  if not found or (not velatto.can_access_tenant(reserva.tenant_id)
                   and coalesce(auth.role(), '') <> 'service_role') then
    raise exception 'Reserva não encontrada' using errcode = 'P0001';
  end if;
  return reserva;
end
$$;

-- Gives the reservation, for all its nights, the first free units of its type (by `ordem`, then
-- name): one for a room, `quantidade_consumida` for a camping reservation. A reservation that
-- already holds its units keeps them. Answers the units held.
create function alocar_unidade_reserva_hospedagem(p_reserva_id uuid)
returns table (unidade_id uuid, unidade_nome text)
language plpgsql security definer set search_path = '' as $$
declare
  reserva public.reservas := velatto.reserva_do_chamador(p_reserva_id);
  periodo daterange;
  precisa integer;
  livres uuid[];
begin
  if velatto.reserva_encerrada(reserva.status) then
    raise exception 'Reserva cancelada não recebe unidade' using errcode = 'P0001';
  end if;
  if not exists (select 1 from public.reserva_unidades ru where ru.reserva_id = reserva.id) then
    periodo := daterange(reserva.data_checkin, reserva.data_checkout, '[)');
    precisa := greatest(coalesce(reserva.quantidade_consumida, 1), 1);
    -- Allocations of one type are serialised by the lock on its units.
    perform 1 from public.unidades_acomodacao u
    where u.acomodacao_id = reserva.acomodacao_id
    order by u.ordem, u.nome, u.id
    for no key update;
    select array_agg(x.id order by x.ordem, x.nome, x.id) into livres
    from (select u.id, u.ordem, u.nome from public.unidades_acomodacao u
          where u.acomodacao_id = reserva.acomodacao_id and u.ativo
            and not exists (select 1 from public.reserva_unidades ru
                            where ru.unidade_id = u.id and ru.noites && periodo)
          order by u.ordem, u.nome, u.id
          limit precisa) x;
    if coalesce(cardinality(livres), 0) < precisa then
      raise exception 'Nenhuma unidade livre no período'
        using errcode = 'P0001',
              detail = format('%s livre(s) de %s necessária(s)', coalesce(cardinality(livres), 0),
                              precisa);
    end if;
    insert into public.reserva_unidades (tenant_id, reserva_id, unidade_id, noites)
    select reserva.tenant_id, reserva.id, l.id, periodo from unnest(livres) as l (id);
  end if;
  return query
  select u.id, u.nome from public.reserva_unidades ru
  join public.unidades_acomodacao u on u.id = ru.unidade_id
  where ru.reserva_id = reserva.id
  order by u.ordem, u.nome, u.id;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Nightly units taken and given back

alter table disponibilidade_acomodacao
  add constraint disponibilidade_acomodacao_sem_negativo check (unidades_disponiveis >= 0);

-- What each reservation took: one row per night, given back at most once.
create table reserva_baixas_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  reserva_id uuid not null references reservas (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  data date not null,
  quantidade integer not null check (quantidade > 0),
  devolvida_em timestamptz,
  created_at timestamptz not null default now(),
  unique (reserva_id, data)
);
select velatto.apply_tenant_policies('public.reserva_baixas_acomodacao');
revoke insert, update, delete on reserva_baixas_acomodacao from authenticated;

-- Takes `p_quantidade` units of every night in [p_checkin, p_checkout), or none: the nights'
-- rows are locked in date order (a night without a row gets one with all the type's units), and a
-- stop-sell night or a night with fewer units left refuses the whole take. With a reservation,
-- the take is recorded against it and a reservation takes only once: a resent call takes nothing.
-- Without one, the take is recorded against the oldest reservation of the last hour of that type,
-- period and quantity that has taken nothing yet (a checkout writes its reservations and then
-- takes their units in the same order), so that deleting it still gives the units back.
create function decrementar_disponibilidade_acomodacao(p_acomodacao_id uuid, p_checkin date,
                                                       p_checkout date,
                                                       p_plano_tarifario_id uuid,
                                                       p_quantidade integer,
                                                       p_reserva_id uuid default null)
returns void
language plpgsql security definer set search_path = '' as $$
declare
  tipo public.tipos_acomodacao;
  reserva public.reservas;
  noite record;
begin
  select * into tipo from public.tipos_acomodacao t where t.id = p_acomodacao_id;
  if not found or (not velatto.can_access_tenant(tipo.tenant_id)
                   and coalesce(auth.role(), '') <> 'service_role') then
    raise exception 'Acomodação não encontrada' using errcode = 'P0001';
  end if;
  if p_checkin is null or p_checkout is null or p_checkout <= p_checkin then
    raise exception 'Período inválido' using errcode = 'P0001';
  end if;
  if p_quantidade is null or p_quantidade < 1 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  if p_reserva_id is null then
    select * into reserva from public.reservas r
    where r.acomodacao_id = tipo.id and r.data_checkin = p_checkin
      and r.data_checkout = p_checkout and coalesce(r.quantidade_consumida, 1) = p_quantidade
      and not velatto.reserva_encerrada(r.status) and r.created_at > now() - interval '1 hour'
      and not exists (select 1 from public.reserva_baixas_acomodacao b where b.reserva_id = r.id)
    order by r.created_at, r.id
    limit 1
    for update skip locked;
  else
    reserva := velatto.reserva_do_chamador(p_reserva_id);
    if reserva.acomodacao_id <> tipo.id or reserva.data_checkin <> p_checkin
       or reserva.data_checkout <> p_checkout then
      raise exception 'A reserva é de outra acomodação ou de outro período'
        using errcode = 'P0001';
    end if;
    if velatto.reserva_encerrada(reserva.status) then
      raise exception 'Reserva cancelada não ocupa unidades' using errcode = 'P0001';
    end if;
    if exists (select 1 from public.reserva_baixas_acomodacao b where b.reserva_id = reserva.id)
    then
      if exists (select 1 from public.reserva_baixas_acomodacao b
                 where b.reserva_id = reserva.id and b.devolvida_em is not null) then
        raise exception 'As unidades desta reserva já foram devolvidas' using errcode = 'P0001';
      end if;
      return;
    end if;
  end if;

  insert into public.disponibilidade_acomodacao (tenant_id, acomodacao_id, data, unidades_total,
                                                 unidades_disponiveis)
  select tipo.tenant_id, tipo.id, d::date, tipo.quantidade_unidades, tipo.quantidade_unidades
  from generate_series(p_checkin, p_checkout - 1, interval '1 day') d
  order by d
  on conflict (acomodacao_id, data) do nothing;

  for noite in
    select d.data, d.unidades_disponiveis, d.stop_sell from public.disponibilidade_acomodacao d
    where d.acomodacao_id = tipo.id and d.data >= p_checkin and d.data < p_checkout
    order by d.data
    for no key update
  loop
    if noite.stop_sell then
      raise exception 'Sem disponibilidade'
        using errcode = 'P0001', detail = format('Vendas fechadas na noite de %s', noite.data),
              hint = to_char(noite.data, 'YYYY-MM-DD');
    elsif noite.unidades_disponiveis < p_quantidade then
      raise exception 'Sem disponibilidade'
        using errcode = 'P0001',
              detail = format('Restam %s unidade(s) na noite de %s', noite.unidades_disponiveis,
                              noite.data),
              hint = to_char(noite.data, 'YYYY-MM-DD');
    end if;
  end loop;

  update public.disponibilidade_acomodacao d
  set unidades_disponiveis = d.unidades_disponiveis - p_quantidade
  where d.acomodacao_id = tipo.id and d.data >= p_checkin and d.data < p_checkout;

  if reserva.id is not null then
    insert into public.reserva_baixas_acomodacao (tenant_id, reserva_id, acomodacao_id, data,
                                                  quantidade)
    select tipo.tenant_id, reserva.id, tipo.id, d::date, p_quantidade
    from generate_series(p_checkin, p_checkout - 1, interval '1 day') d;
  end if;
end
$$;

-- Gives back what the reservation's takes still hold, once. Answers the units given back (over
-- all nights). The caller holds the reservation's row lock (or is deleting the row).
create function velatto.devolver_unidades_reserva(p_reserva_id uuid) returns integer
language plpgsql security definer set search_path = '' as $$
declare
  tipos uuid[];
  datas date[];
  quantidades integer[];
begin
  with marcadas as (
    update public.reserva_baixas_acomodacao b set devolvida_em = now()
    where b.reserva_id = p_reserva_id and b.devolvida_em is null
    returning b.acomodacao_id, b.data, b.quantidade
  )
  select array_agg(m.acomodacao_id order by m.data), array_agg(m.data order by m.data),
         array_agg(m.quantidade order by m.data)
  into tipos, datas, quantidades
  from marcadas m;
  if tipos is null then
    return 0;
  end if;
  -- The same lock order as a take: the nights' rows in date order.
  perform 1 from public.disponibilidade_acomodacao d
  join unnest(tipos, datas) as n (tipo, data) on d.acomodacao_id = n.tipo and d.data = n.data
  order by d.data
  for no key update of d;
  update public.disponibilidade_acomodacao d
  set unidades_disponiveis = d.unidades_disponiveis + n.quantidade
  from unnest(tipos, datas, quantidades) as n (tipo, data, quantidade)
  where d.acomodacao_id = n.tipo and d.data = n.data;
  return (select sum(q) from unnest(quantidades) q);
end
$$;

-- A reservation that ends gives back its nightly units and frees its physical units.
create function velatto.liberar_reserva(p_reserva_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
begin
  perform velatto.devolver_unidades_reserva(p_reserva_id);
  delete from public.reserva_unidades ru where ru.reserva_id = p_reserva_id;
end
$$;

-- The program's give-back (after a shortage on a later line): what the reservation took comes
-- back once, and it no longer holds a unit; a second call gives nothing.
create function incrementar_disponibilidade_acomodacao(p_reserva_id uuid) returns void
language plpgsql security definer set search_path = '' as $$
declare
  reserva public.reservas := velatto.reserva_do_chamador(p_reserva_id);
begin
  perform velatto.liberar_reserva(reserva.id);
end
$$;

create function velatto.reserva_apagada() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform velatto.liberar_reserva(old.id);
  return old;
end
$$;
create trigger liberar_ao_apagar before delete on reservas
  for each row execute function velatto.reserva_apagada();

create function velatto.reserva_encerrada_trigger() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if velatto.reserva_encerrada(new.status) and not velatto.reserva_encerrada(old.status) then
    perform velatto.liberar_reserva(new.id);
  end if;
  return null;
end
$$;
create trigger liberar_ao_encerrar after update of status on reservas
  for each row execute function velatto.reserva_encerrada_trigger();

-- A paid order confirms its pending reservations; a cancelled, expired or refunded one cancels
-- them (which gives back their units).
create function velatto.reservas_do_pedido() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if new.status = 'pago' then
    update public.reservas r set status = 'confirmada'
    where r.pedido_id = new.id and r.status = 'pendente';
  elsif new.status in ('cancelado', 'expirado', 'estornado') then
    update public.reservas r set status = 'cancelada'
    where r.pedido_id = new.id and not velatto.reserva_encerrada(r.status);
  end if;
  return null;
end
$$;
create trigger reservas_do_pedido after update of status on pedidos
  for each row when (old.status is distinct from new.status)
  execute function velatto.reservas_do_pedido();

revoke all on function velatto.completar_unidades(uuid), velatto.devolver_unidades_reserva(uuid),
  velatto.liberar_reserva(uuid), velatto.reserva_do_chamador(uuid) from public;

-- ---------------------------------------------------------------------------------------------
-- Lodging quotes

-- A number from a JSON value: a number, or text holding one; else null.
create function velatto.numero_json(p_valor jsonb) returns numeric
language plpgsql immutable as $$
begin
  if jsonb_typeof(p_valor) = 'number' then
    return (p_valor #>> '{}')::numeric;
  elsif jsonb_typeof(p_valor) = 'string' and btrim(p_valor #>> '{}') ~ '^[-+]?[0-9]*\.?[0-9]+$' then
    return btrim(p_valor #>> '{}')::numeric;
  end if;
  return null;
end
$$;

-- The alternatives of a lodging quote, from which the customer picks one, are kept as sent:
-- [{acomodacao_id, plano_tarifario_id, valor_reserva_sem_imposto, valor_reserva_com_imposto,
-- valor_reserva_com_imposto_pix, taxa_imposto_percentual, desconto_pix_percentual,
-- forma_pagamento_plano, diarias_snapshot [{data, valor, temporada_id, promocao_id}],
-- observacoes_item}]. Each names a type (and a plan, when given) of the tenant and a card price.
create function criar_cotacao_hospedagem(p_tenant_id uuid, p_cliente_id uuid, p_operador_id uuid,
                                         p_operador_nome text, p_data_checkin date,
                                         p_data_checkout date, p_num_adultos integer,
                                         p_num_criancas integer, p_idades_criancas integer[],
                                         p_observacoes text, p_validade_horas integer,
                                         p_itens jsonb, p_origem text, p_hospede_nome text,
                                         p_hospede_email text, p_hospede_telefone text,
                                         p_hospede_cpf text)
returns table (id uuid, numero_cotacao text, token text, expira_em timestamptz)
language plpgsql security definer set search_path = '' as $$
declare
  criada public.cotacoes;
begin
  perform velatto.exigir_acesso_tenant(p_tenant_id);
  if jsonb_typeof(p_itens) is distinct from 'array' or jsonb_array_length(p_itens) = 0 then
    raise exception 'Adicione ao menos uma acomodação à cotação' using errcode = 'P0001';
  end if;
  if p_data_checkin is null or p_data_checkout is null or p_data_checkout <= p_data_checkin then
    raise exception 'Período da cotação inválido' using errcode = 'P0001';
  end if;
  if coalesce(p_num_adultos, 0) < 1 or coalesce(p_num_criancas, 0) < 0 then
    raise exception 'Ocupação da cotação inválida' using errcode = 'P0001';
  end if;
  if exists (select 1 from unnest(p_idades_criancas) a where a is null or a not between 0 and 17)
  then
    raise exception 'Idade de criança inválida (0 a 17)' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_itens) e
             where jsonb_typeof(e) <> 'object'
                or not exists (select 1 from public.tipos_acomodacao t
                               where t.id::text = e->>'acomodacao_id'
                                 and t.tenant_id = p_tenant_id)
                or (coalesce(e->>'plano_tarifario_id', '') <> ''
                    and not exists (select 1 from public.planos_tarifarios p
                                    where p.id::text = e->>'plano_tarifario_id'
                                      and p.tenant_id = p_tenant_id))) then
    raise exception 'Acomodação ou plano da cotação não encontrado' using errcode = 'P0001';
  end if;
  if exists (select 1 from jsonb_array_elements(p_itens) e
             where coalesce(velatto.numero_json(e->'valor_reserva_com_imposto'), -1) < 0) then
    raise exception 'Preço inválido na cotação' using errcode = 'P0001';
  end if;
  perform velatto.conferir_cotacao(p_tenant_id, p_cliente_id, p_operador_id, p_validade_horas);

  insert into public.cotacoes (tenant_id, numero_cotacao, token, tipo, cliente_id, operador_id,
                               operador_nome, itens, observacoes, validade_horas, expira_em,
                               origem, hospede_nome, hospede_email, hospede_telefone,
                               hospede_cpf, data_checkin, data_checkout, num_adultos,
                               num_criancas, idades_criancas)
  values (p_tenant_id, velatto.proximo_numero_cotacao(p_tenant_id),
          encode(extensions.gen_random_bytes(18), 'hex'), 'hospedagem', p_cliente_id,
          p_operador_id, p_operador_nome, p_itens, p_observacoes, p_validade_horas,
          now() + make_interval(hours => p_validade_horas), coalesce(p_origem, 'painel'),
          p_hospede_nome, p_hospede_email, p_hospede_telefone, p_hospede_cpf, p_data_checkin,
          p_data_checkout, p_num_adultos, coalesce(p_num_criancas, 0),
          nullif(p_idades_criancas, '{}'))
  returning * into criada;
  id := criada.id;
  numero_cotacao := criada.numero_cotacao;
  token := criada.token;
  expira_em := criada.expira_em;
  return next;
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Public pages: a lodging quote lists its alternatives; a lodging order's link lists its stays.

alter function velatto.pagina_cotacao(text) rename to pagina_cotacao_ingressos;

-- {http, estado, numero_cotacao, expira_em, tipo} and, for tickets, itens and total; for a
-- lodging quote, periodo, noites, hospedes, alternativas [{acomodacao, plano, noites,
-- preco_cartao, preco_pix}] (in the order sent) and a_partir_de (the lowest card price).
create function velatto.pagina_cotacao(p_token text) returns jsonb
language plpgsql stable security definer set search_path = '' as $$
declare
  cotacao public.cotacoes;
  noites integer;
  alternativas jsonb;
  menor numeric;
begin
  select * into cotacao from public.cotacoes c where c.token = p_token and p_token is not null;
  if not found or cotacao.tipo <> 'hospedagem' then
    return velatto.pagina_cotacao_ingressos(p_token)
           || jsonb_build_object('tipo', coalesce(cotacao.tipo, 'ingresso'));
  end if;
  noites := cotacao.data_checkout - cotacao.data_checkin;
  select coalesce(jsonb_agg(jsonb_build_object(
           'acomodacao', coalesce(t.nome, 'Acomodação'),
           'plano', coalesce(p.nome, ''),
           'noites', coalesce(nullif(jsonb_array_length(
                                 case when jsonb_typeof(e.item->'diarias_snapshot') = 'array'
                                      then e.item->'diarias_snapshot' else '[]' end), 0), noites),
           'preco_cartao', velatto.brl(x.cartao),
           'preco_pix', velatto.brl(coalesce(velatto.numero_json(e.item->'valor_reserva_com_imposto_pix'),
                                             x.cartao)))
           order by e.ordinal), '[]'),
         min(x.cartao)
  into alternativas, menor
  from jsonb_array_elements(case when jsonb_typeof(cotacao.itens) = 'array'
                                 then cotacao.itens else '[]' end)
       with ordinality as e (item, ordinal)
  cross join lateral (select coalesce(velatto.numero_json(e.item->'valor_reserva_com_imposto'), 0)
                             as cartao) x
  left join public.tipos_acomodacao t on t.id::text = e.item->>'acomodacao_id'
  left join public.planos_tarifarios p on p.id::text = e.item->>'plano_tarifario_id';
  return jsonb_build_object(
    'http', case when cotacao.expira_em <= now() then 410 else 200 end,
    'estado', case when cotacao.expira_em <= now() then 'expirada' else 'aberta' end,
    'tipo', 'hospedagem',
    'numero_cotacao', cotacao.numero_cotacao,
    'periodo', to_char(cotacao.data_checkin, 'DD/MM/YYYY') || ' a '
               || to_char(cotacao.data_checkout, 'DD/MM/YYYY'),
    'noites', noites,
    'hospedes', coalesce(cotacao.num_adultos, 1) || ' adulto(s)'
                || case when coalesce(cotacao.num_criancas, 0) > 0
                        then ' · ' || cotacao.num_criancas || ' criança(s)' else '' end,
    'alternativas', alternativas,
    'a_partir_de', velatto.brl(coalesce(menor, 0)),
    'expira_em', velatto.quando(cotacao.expira_em, cotacao.tenant_id));
end
$$;

alter function velatto.pagina_link(text, boolean) rename to pagina_link_pedido;

-- The link page with the order's stays among its items (paying confirms them: the order's
-- status change does).
create function velatto.pagina_link(p_token text, p_pagar boolean) returns jsonb
language plpgsql security definer set search_path = '' as $$
declare
  pagina jsonb := velatto.pagina_link_pedido(p_token, p_pagar);
  estadias jsonb;
begin
  if pagina->>'estado' = 'desconhecido' then
    return pagina;
  end if;
  select jsonb_agg(jsonb_build_object(
           'nome', coalesce(t.nome, 'Hospedagem') || coalesce(' — ' || p.nome, '') || ' ('
                   || (r.data_checkout - r.data_checkin) || 'x)',
           'dia', to_char(r.data_checkin, 'DD/MM/YYYY'), 'quantidade', 1,
           'valor', velatto.brl(r.valor_total))
           order by r.created_at, r.id)
  into estadias
  from public.links_pagamento l
  join public.reservas r on r.pedido_id = l.pedido_id
  left join public.tipos_acomodacao t on t.id = r.acomodacao_id
  left join public.planos_tarifarios p on p.id = r.plano_tarifario_id
  where l.token = p_token;
  if estadias is null then
    return pagina;
  end if;
  return jsonb_set(pagina, '{itens}', coalesce(pagina->'itens', '[]') || estadias)
         || jsonb_build_object('hospedagem', true);
end
$$;

revoke all on function velatto.pagina_link(text, boolean), velatto.pagina_cotacao(text),
  velatto.pagina_link_pedido(text, boolean), velatto.pagina_cotacao_ingressos(text) from public;
grant execute on function velatto.pagina_link(text, boolean), velatto.pagina_cotacao(text)
  to service_role;

-- ---------------------------------------------------------------------------------------------
-- Reservation prices against the rates in force
--
-- A stay is repriced night by night from the tenant's active lodging types, plans, seasons,
-- rates and best-available-rate set-ups, with the rules the counter prices with: rows that a rule
-- takes "the first" of are taken in id order (levels by `ordem`, then id), as the counter reads
-- them; the best-available-rate triggers see the tenant's units sold that night and the park's
-- calendar day.

-- The price of a `valores_pessoas` map for an occupancy: free children of the plan, then the
-- paying persons' own price, else the 4-person price plus `extra` per person beyond 4, else the
-- 2-person price, else the 1-person price, else 0.
create function velatto.preco_por_ocupacao(p_valores jsonb, p_gratis_qtd integer,
                                           p_gratis_idade_max integer, p_adultos integer,
                                           p_criancas integer, p_idades integer[])
returns numeric
language plpgsql immutable as $$
declare
  gratis integer := 0;
  pagantes integer;
  proprio numeric;
  quatro numeric;
  dois numeric;
begin
  if coalesce(p_gratis_qtd, 0) > 0 and coalesce(p_gratis_idade_max, 0) > 0
     and coalesce(cardinality(p_idades), 0) > 0 then
    select least(count(*)::integer, p_gratis_qtd) into gratis
    from unnest(p_idades) a where a <= p_gratis_idade_max;
  end if;
  pagantes := coalesce(p_adultos, 0) + greatest(0, coalesce(p_criancas, 0) - gratis);
  proprio := velatto.numero_json(p_valores->(pagantes::text));
  if proprio is not null then
    return proprio;
  end if;
  quatro := greatest(coalesce(velatto.numero_json(p_valores->'4'), 0), 0);
  if pagantes > 4 and quatro > 0 then
    return quatro + coalesce(velatto.numero_json(p_valores->'extra'), 0) * (pagantes - 4);
  end if;
  dois := greatest(coalesce(velatto.numero_json(p_valores->'2'), 0), 0);
  if dois > 0 then
    return dois;
  end if;
  return greatest(coalesce(velatto.numero_json(p_valores->'1'), 0), 0);
end
$$;

-- The best-available-rate level of a night of a season for a plan (null: no level applies).
create function velatto.nivel_bar_noite(p_tenant_id uuid, p_plano_id uuid,
                                        p_temporada public.temporadas, p_vendidos integer,
                                        p_hoje date)
returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  config uuid;
  temporada_bar public.hospedagem_temporada_bar;
  candidatos uuid[];
  atual uuid;
  visitados uuid[] := '{}';
  antecedencia integer;
  total_unidades integer;
  ocupacao integer;
  regra public.hospedagem_bar_progressao;
begin
  select c.id into config from public.hospedagem_bar_config c
  where c.tenant_id = p_tenant_id and c.ativo and c.plano_tarifario_id = p_plano_id
  order by c.id limit 1;
  if config is null then
    return null;
  end if;
  select * into temporada_bar from public.hospedagem_temporada_bar tb
  where tb.temporada_id = p_temporada.id and tb.bar_config_id = config
  order by tb.id limit 1;
  if not found then
    return null;
  end if;
  select coalesce(array_agg(n.id), '{}') into candidatos from public.hospedagem_bar_nivel n
  where n.bar_config_id = config and n.ativo;
  atual := temporada_bar.bar_inicial_id;
  if atual is null or not atual = any (candidatos) then
    return null;
  end if;

  antecedencia := greatest(0, p_temporada.data_inicio - p_hoje);
  select coalesce(sum(t.quantidade_unidades), 0) into total_unidades
  from public.tipos_acomodacao t
  where t.tenant_id = p_tenant_id and t.ativo and t.modalidade = 'hospedagem';
  if total_unidades = 0 then
    total_unidades := 1;
  end if;
  ocupacao := least(100, floor(coalesce(p_vendidos, 0) * 100.0 / total_unidades)::integer);

  for passo in 1..20 loop
    exit when atual = any (visitados);
    visitados := visitados || atual;
    select * into regra from public.hospedagem_bar_progressao g
    where g.temporada_bar_id = temporada_bar.id and g.bar_origem_id = atual and g.ativo
    order by g.id limit 1;
    exit when not found or not regra.bar_destino_id = any (candidatos);
    exit when not ((regra.trigger_quantidade is not null
                    and coalesce(p_vendidos, 0) >= regra.trigger_quantidade)
                   or (regra.trigger_dias_antecedencia is not null
                       and antecedencia <= regra.trigger_dias_antecedencia)
                   or (regra.trigger_ocupacao_percentual is not null
                       and ocupacao >= regra.trigger_ocupacao_percentual));
    atual := regra.bar_destino_id;
  end loop;
  return atual;
end
$$;

-- The nights of a stay of a lodging type with a plan and an occupancy, priced before
-- promotions: {data, valor, temporada_id, bar_nivel_id} per night.
create function velatto.diarias_hospedagem(p_acomodacao_id uuid, p_plano_id uuid,
                                           p_checkin date, p_checkout date, p_adultos integer,
                                           p_criancas integer, p_idades integer[])
returns table (data date, valor numeric, temporada_id uuid, bar_nivel_id uuid)
language plpgsql stable security definer set search_path = '' as $$
declare
  tipo public.tipos_acomodacao;
  plano public.planos_tarifarios;
  temporada public.temporadas;
  hoje date;
  vendidos jsonb;
  noite date;
  semana integer;
  valores jsonb;
begin
  select * into tipo from public.tipos_acomodacao t
  where t.id = p_acomodacao_id and t.ativo and t.modalidade = 'hospedagem';
  select * into plano from public.planos_tarifarios p
  where p.id = p_plano_id and p.ativo and p.modalidade = 'hospedagem'
    and p.tenant_id = tipo.tenant_id;
  if tipo.id is null or plano.id is null or p_checkin is null or p_checkout is null
     or p_checkout <= p_checkin then
    return;
  end if;
  hoje := velatto.tenant_today(tipo.tenant_id);
  select coalesce(jsonb_object_agg(v.data::text, v.vendidos), '{}') into vendidos
  from public.get_vendidos_periodo_tenant(tipo.tenant_id, p_checkin, p_checkout) v;

  for noite in select d::date from generate_series(p_checkin, p_checkout - 1, interval '1 day') d
  loop
    semana := extract(dow from noite)::integer;
    data := noite;
    valor := 0;
    bar_nivel_id := null;
    temporada := null;
    select * into temporada from public.temporadas s
    where s.tenant_id = tipo.tenant_id and s.ativo and s.modalidade = 'hospedagem'
      and noite between s.data_inicio and s.data_fim
      and (s.dias_semana is null or cardinality(s.dias_semana) = 0 or semana = any (s.dias_semana))
    order by s.prioridade desc, s.id
    limit 1;
    temporada_id := temporada.id;

    if temporada.id is not null then
      bar_nivel_id := velatto.nivel_bar_noite(tipo.tenant_id, plano.id, temporada,
                                              (vendidos->>(noite::text))::integer, hoje);
      if bar_nivel_id is not null then
        select b.valores_pessoas into valores from public.hospedagem_bar_tarifa b
        where b.tenant_id = tipo.tenant_id and b.ativo and b.bar_nivel_id = diarias_hospedagem.bar_nivel_id
          and b.acomodacao_id = tipo.id
          and (semana = any (b.dias_semana) or b.dias_semana is null)
        order by (semana = any (b.dias_semana)) is not true, b.id
        limit 1;
        if found then
          valor := velatto.preco_por_ocupacao(valores, plano.criancas_gratis_qtd,
                                              plano.criancas_gratis_idade_max, p_adultos,
                                              p_criancas, p_idades);
        end if;
      end if;
    end if;

    if not coalesce(valor > 0, false) then
      valores := null;
      -- The season's own rates first, then the rates without a season; within each, the first
      -- listing the weekday, else the first for every day.
      select r.valores_pessoas into valores from public.tarifas r
      where r.tenant_id = tipo.tenant_id and r.ativo and r.plano_tarifario_id = plano.id
        and r.acomodacao_id = tipo.id
        and (r.temporada_id is null or r.temporada_id = temporada.id)
        and (semana = any (r.dias_semana) or r.dias_semana is null)
      order by r.temporada_id is null, (semana = any (r.dias_semana)) is not true, r.id
      limit 1;
      valor := case when valores is null then 0
                    else velatto.preco_por_ocupacao(valores, plano.criancas_gratis_qtd,
                                                    plano.criancas_gratis_idade_max, p_adultos,
                                                    p_criancas, p_idades) end;
      if not coalesce(valor > 0, false) then
        valor := 0;
      end if;
    end if;
    return next;
  end loop;
end
$$;

-- A camping package's price per person kind for a number of nights: the key of those nights;
-- below the largest key, the largest key not above them (else the smallest); above it, the two
-- largest keys' slope carried on (one key only: proportionally), to the cent.
create function velatto.preco_pacote_camping(p_pacotes jsonb, p_tipo text, p_noites integer)
returns numeric
language plpgsql immutable as $$
declare
  chaves integer[];
  valores numeric[];
  n integer;
  i integer;
begin
  select array_agg(k.chave order by k.chave), array_agg(k.valor order by k.chave)
  into chaves, valores
  from (select e.key::integer as chave,
               coalesce(velatto.numero_json(e.value->p_tipo), 0) as valor
        from jsonb_each(case when jsonb_typeof(p_pacotes) = 'object' then p_pacotes
                             else '{}' end) e
        where e.key ~ '^[0-9]{1,6}$') k;
  n := coalesce(cardinality(chaves), 0);
  if n = 0 then
    return 0;
  end if;
  i := array_position(chaves, p_noites);
  if i is not null then
    return valores[i];
  end if;
  if p_noites < chaves[n] then
    for i in reverse n..1 loop
      if chaves[i] <= p_noites then
        return valores[i];
      end if;
    end loop;
    return valores[1];
  end if;
  if n = 1 then
    return round(valores[1] / chaves[1] * p_noites, 2);
  end if;
  return round(valores[n] + (valores[n] - valores[n - 1]) / (chaves[n] - chaves[n - 1])
                            * (p_noites - chaves[n]), 2);
end
$$;

-- A camping stay's total without tax, as the counter prices an area: its last active rate
-- without a season; per package, per person (children up to `criancas_gratis_ate_idade`, 5 by
-- default, free) or per spot (plus each person beyond the area's capacity), each night with the
-- surcharge of the camping season of highest priority. Null: no rate or below the minimum stay.
create function velatto.preco_camping(p_area_id uuid, p_checkin date, p_checkout date,
                                      p_adultos integer, p_idades integer[])
returns numeric
language plpgsql stable security definer set search_path = '' as $$
declare
  area public.tipos_acomodacao;
  tarifa public.tarifas;
  noites integer := p_checkout - p_checkin;
  criancas integer := coalesce(cardinality(p_idades), 0);
  pagantes integer;
  base numeric;
  total numeric := 0;
  noite date;
begin
  select * into area from public.tipos_acomodacao t
  where t.id = p_area_id and t.ativo and t.modalidade = 'camping';
  if area.id is null or noites < 1 then
    return null;
  end if;
  select * into tarifa from public.tarifas r
  where r.acomodacao_id = area.id and r.ativo and r.temporada_id is null
  order by r.id desc limit 1;
  if not found or (tarifa.diaria_minima > 0 and tarifa.diaria_minima > noites) then
    return null;
  end if;
  if area.base_preco = 'por_pacote' then
    if jsonb_typeof(tarifa.valores_pessoas->'pacotes') is distinct from 'object'
       or tarifa.valores_pessoas->'pacotes' = '{}' then
      return null;
    end if;
    return round(p_adultos * velatto.preco_pacote_camping(tarifa.valores_pessoas->'pacotes',
                                                          'adulto', noites)
                 + criancas * velatto.preco_pacote_camping(tarifa.valores_pessoas->'pacotes',
                                                           'crianca', noites), 2);
  end if;
  select count(*) into pagantes from unnest(p_idades) a
  where a > coalesce(velatto.numero_json(tarifa.valores_pessoas->'criancas_gratis_ate_idade'), 5);
  if area.base_preco = 'por_pessoa' then
    base := p_adultos * coalesce(velatto.numero_json(tarifa.valores_pessoas->'valor_adulto'), 0)
            + pagantes * coalesce(velatto.numero_json(tarifa.valores_pessoas->'valor_crianca'), 0);
  elsif area.base_preco = 'por_vaga' then
    base := coalesce(velatto.numero_json(tarifa.valores_pessoas->'valor_vaga'), 0)
            + coalesce(velatto.numero_json(tarifa.valores_pessoas->'valor_pessoa_extra'), 0)
              * greatest(0, p_adultos + pagantes
                            - coalesce(area.max_ocupacao_total, area.max_adultos + area.max_criancas));
  end if;
  if not coalesce(base > 0, false) then
    return null;
  end if;
  for noite in select d::date from generate_series(p_checkin, p_checkout - 1, interval '1 day') d
  loop
    total := total + round(base * (1 + coalesce((
      select s.acrescimo_percentual from public.temporadas s
      where s.tenant_id = area.tenant_id and s.ativo and s.modalidade = 'camping'
        and noite between s.data_inicio and s.data_fim
      order by s.prioridade desc, s.id limit 1), 0) / 100), 2);
  end loop;
  return total;
end
$$;

-- Items [{acomodacao_id, plano_tarifario_id, checkin, checkout, num_adultos, num_criancas,
-- idades_criancas, valor_total}] (valor_total: the stay's card price with tax). Answers
-- {valido, divergencias: [{index, acomodacao_id, plano_tarifario_id, checkin, checkout,
-- valor_informado, valor_vigente, motivo}]} for the items whose price differs from the rate in
-- force by more than the tolerance. Daily-discount promotions are not applied: the counter checks
-- only stays without a promoted night, so the rate in force is the price before promotions.
-- Camping items are priced by their area's camping rate.
create function validar_preco_reservas_hospedagem(p_itens jsonb, p_tolerancia numeric default 0.01)
returns jsonb language plpgsql stable security definer set search_path = '' as $$
declare
  item record;
  tipo public.tipos_acomodacao;
  plano public.planos_tarifarios;
  tolerancia numeric := abs(coalesce(p_tolerancia, 0.01));
  soma numeric;
  noites integer;
  vigente numeric;
  motivo text;
  divergencias jsonb := '[]';
begin
  if jsonb_typeof(p_itens) is distinct from 'array' then
    raise exception 'Itens inválidos' using errcode = 'P0001';
  end if;
  for item in
    select (e.ordinal - 1)::integer as indice,
           velatto.uuid_ou_nulo(e.valor->>'acomodacao_id') as acomodacao,
           velatto.uuid_ou_nulo(e.valor->>'plano_tarifario_id') as plano,
           case when e.valor->>'checkin' ~ '^\d{4}-\d{2}-\d{2}'
                then left(e.valor->>'checkin', 10)::date end as checkin,
           case when e.valor->>'checkout' ~ '^\d{4}-\d{2}-\d{2}'
                then left(e.valor->>'checkout', 10)::date end as checkout,
           coalesce(velatto.numero_json(e.valor->'num_adultos'), 1)::integer as adultos,
           coalesce(velatto.numero_json(e.valor->'num_criancas'), 0)::integer as criancas,
           case when jsonb_typeof(e.valor->'idades_criancas') = 'array'
                then (select array_agg(velatto.numero_json(a)::integer order by o)
                      from jsonb_array_elements(e.valor->'idades_criancas')
                           with ordinality as i (a, o)) end as idades,
           velatto.numero_json(e.valor->'valor_total') as valor
    from jsonb_array_elements(p_itens) with ordinality as e (valor, ordinal)
    order by e.ordinal
  loop
    select * into tipo from public.tipos_acomodacao t where t.id = item.acomodacao;
    if not found or (not velatto.can_access_tenant(tipo.tenant_id)
                     and coalesce(auth.role(), '') <> 'service_role') then
      raise exception 'Acomodação não encontrada' using errcode = 'P0001';
    end if;
    continue when item.valor is null;
    motivo := null;
    vigente := null;
    if tipo.modalidade = 'camping' then
      -- Camping stays take the tax of the tenant's first camping plan, whichever plan they name.
      select * into plano from public.planos_tarifarios p
      where p.tenant_id = tipo.tenant_id and p.ativo and p.modalidade = 'camping'
      order by p.ordem, p.id limit 1;
      soma := case when item.checkin is not null and item.checkout is not null
                   then velatto.preco_camping(tipo.id, item.checkin, item.checkout, item.adultos,
                                              item.idades) end;
      vigente := round(soma * (1 + coalesce(plano.taxa_imposto_percentual, 0) / 100), 2);
      if soma is null then
        motivo := 'Sem tarifa para o período';
      elsif abs(vigente - item.valor) > tolerancia then
        motivo := 'Tarifa atualizada';
      end if;
    else
      select * into plano from public.planos_tarifarios p
      where p.id = item.plano and p.tenant_id = tipo.tenant_id and p.ativo
        and p.modalidade = 'hospedagem';
      if not tipo.ativo or plano.id is null then
        motivo := 'Acomodação ou plano fora de venda';
      elsif item.checkin is null or item.checkout is null or item.checkout <= item.checkin then
        motivo := 'Período inválido';
      else
        select sum(d.valor), count(*) into soma, noites
        from velatto.diarias_hospedagem(tipo.id, plano.id, item.checkin, item.checkout,
                                        item.adultos, item.criancas, item.idades) d;
        vigente := round(soma * (1 + plano.taxa_imposto_percentual / 100), 2);
        if not coalesce(soma > 0, false) then
          motivo := 'Sem tarifa para o período';
        elsif abs(vigente - item.valor) > tolerancia then
          motivo := 'Tarifa atualizada';
        end if;
      end if;
    end if;
    continue when motivo is null;
    divergencias := divergencias || jsonb_build_object(
      'index', item.indice, 'acomodacao_id', tipo.id, 'acomodacao_nome', tipo.nome,
      'plano_tarifario_id', item.plano, 'checkin', to_char(item.checkin, 'YYYY-MM-DD'),
      'checkout', to_char(item.checkout, 'YYYY-MM-DD'), 'valor_informado', item.valor,
      'valor_vigente', vigente, 'motivo', motivo);
  end loop;
  return jsonb_build_object('valido', jsonb_array_length(divergencias) = 0,
                            'divergencias', divergencias);
end
$$;

revoke all on function velatto.nivel_bar_noite(uuid, uuid, public.temporadas, integer, date),
  velatto.diarias_hospedagem(uuid, uuid, date, date, integer, integer, integer[]) from public;
