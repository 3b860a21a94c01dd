-- Combos and add-ons at the counter: which add-ons go with which ticket type, the add-on list of
-- a ticket type on a day, and the stock and sale counters taken when an order is written.
--
-- Stock and counters are checked and taken in one statement under a row lock, so two sales can
-- never both take the last unit. The marker `estoque_reservado_em` of an order's add-on rows is
-- set by the same step that takes their stock and cleared by the step that gives it back, so it
-- always tells what the order holds. Combo counters are recorded per order (pedido_combos) and
-- given back when the order row goes.

-- The add-ons offered with a ticket type; the link may make the add-on mandatory for that type
-- and give it a special price.
create table adicional_ingressos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  adicional_id uuid not null references adicionais (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  obrigatorio boolean,
  preco_especial numeric(12, 2) check (preco_especial >= 0),
  ordem integer,
  unique (adicional_id, tipo_ingresso_id)
);
create index on adicional_ingressos (tipo_ingresso_id);

-- Combos taken by each order: the counters an order's deletion gives back.
create table pedido_combos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  combo_id uuid not null references combos (id) on delete cascade,
  quantidade integer not null check (quantidade > 0),
  created_at timestamptz not null default now()
);
create index on pedido_combos (pedido_id);

select velatto.apply_tenant_policies(t)
from unnest(array['adicional_ingressos', 'pedido_combos']::regclass[]) t;
-- Written only by incrementar_vendas_combo (and removed with the order).
revoke insert, update, delete on pedido_combos from authenticated;

create index on adicional_disponibilidade (data);

-- An add-on is visible on a day within its dates and, when it lists weekdays (0 = Sunday) or
-- days, on one of them.
create function velatto.adicional_visivel(p_inicio date, p_fim date, p_dias integer[],
                                          p_datas date[], p_data date)
returns boolean language sql immutable as $$
  select (p_inicio is null or p_data >= p_inicio) and (p_fim is null or p_data <= p_fim)
     and ((coalesce(cardinality(p_dias), 0) = 0 and coalesce(cardinality(p_datas), 0) = 0)
          or extract(dow from p_data)::integer = any (p_dias) or p_data = any (p_datas))
$$;
grant execute on function velatto.adicional_visivel(date, date, integer[], date[], date)
  to authenticated, service_role;

-- The add-ons of a ticket type on a day, for the caller's tenant (row-level security). The stock
-- is null when the add-on's stock is not counted and the day's stock when it is (0 or less: sold
-- out); an add-on whose stock is counted but has no stock row for the day is not offered.
create function get_adicionais_por_ingresso(p_tipo_ingresso_id uuid, p_data date)
returns table (id uuid, nome text, descricao_curta text, imagem_url text, categoria text,
               preco numeric, preco_especial numeric, precos_faixa jsonb, regra_quantidade text,
               quantidade_maxima integer, obrigatorio boolean, controla_estoque boolean,
               estoque_disponivel integer, disponibilidade_id uuid, destaque boolean,
               destaque_texto text, ordem integer)
language sql stable as $$
  select a.id, a.nome, a.descricao_curta, a.imagem_url, a.categoria, a.preco,
         coalesce(l.preco_especial, a.preco_especial), a.precos_faixa, a.regra_quantidade,
         a.quantidade_maxima, coalesce(l.obrigatorio, a.obrigatorio), a.controla_estoque,
         case when a.controla_estoque then d.estoque_disponivel end, d.id, a.destaque,
         a.destaque_texto, coalesce(l.ordem, a.ordem)
  from adicional_ingressos l
  join adicionais a on a.id = l.adicional_id
  left join adicional_disponibilidade d
    on d.adicional_id = a.id and d.data = p_data and d.ativo
  where l.tipo_ingresso_id = p_tipo_ingresso_id and a.ativo
    and velatto.adicional_visivel(a.data_inicio, a.data_fim, a.dias_semana_visivel,
                                  a.datas_visivel, p_data)
    and (not a.controla_estoque or d.estoque_disponivel is not null)
  order by a.destaque desc, coalesce(l.ordem, a.ordem), a.nome
$$;

-- Takes `p_quantidade` units of an add-on's stock of a day, or refuses without taking any. With
-- an order, its add-on rows of that stock row are marked as taken in the same step (and must
-- add up to the quantity). An add-on whose stock is not counted takes and marks nothing.
create function decrementar_estoque_adicional(p_disponibilidade_id uuid, p_quantidade integer,
                                              p_pedido_id uuid default null)
returns void language plpgsql as $$
declare
  linha record;
  pedidas integer;
begin
  if p_quantidade is null or p_quantidade <= 0 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  select d.id, d.estoque_disponivel, a.controla_estoque, a.nome into linha
  from adicional_disponibilidade d join adicionais a on a.id = d.adicional_id
  where d.id = p_disponibilidade_id
  for update of d;
  if not found then
    raise exception 'Disponibilidade do adicional não encontrada' using errcode = 'P0001';
  end if;
  if not linha.controla_estoque then
    return;
  end if;
  if p_pedido_id is not null then
    select coalesce(sum(quantidade), 0) into pedidas from pedido_adicionais
    where pedido_id = p_pedido_id and adicional_disponibilidade_id = p_disponibilidade_id
      and estoque_reservado_em is null;
    if pedidas <> p_quantidade then
      raise exception 'Quantidade inválida para o pedido (% pedidas, % informadas)',
        pedidas, p_quantidade using errcode = 'P0001';
    end if;
  end if;
  if coalesce(linha.estoque_disponivel, 0) < p_quantidade then
    raise exception 'Estoque insuficiente de "%": restam %', linha.nome,
      greatest(coalesce(linha.estoque_disponivel, 0), 0) using errcode = 'P0001';
  end if;
  update adicional_disponibilidade set estoque_disponivel = estoque_disponivel - p_quantidade
  where id = p_disponibilidade_id;
  if p_pedido_id is not null then
    update pedido_adicionais set estoque_reservado_em = now()
    where pedido_id = p_pedido_id and adicional_disponibilidade_id = p_disponibilidade_id
      and estoque_reservado_em is null;
  end if;
end
$$;

-- Gives add-on stock back. With an order's add-on row: only while the row is marked as taken,
-- its own quantity, clearing the marker in the same step (running it twice gives back once).
create function incrementar_estoque_adicional(p_disponibilidade_id uuid, p_quantidade integer,
                                              p_pedido_adicional_id uuid default null)
returns void language plpgsql as $$
declare
  devolver integer := p_quantidade;
begin
  if p_pedido_adicional_id is not null then
    update pedido_adicionais set estoque_reservado_em = null
    where id = p_pedido_adicional_id and adicional_disponibilidade_id = p_disponibilidade_id
      and estoque_reservado_em is not null
    returning quantidade into devolver;
    if not found then
      return;
    end if;
  end if;
  if devolver is null or devolver <= 0 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  update adicional_disponibilidade d set estoque_disponivel = d.estoque_disponivel + devolver
  from adicionais a
  where d.id = p_disponibilidade_id and a.id = d.adicional_id and a.controla_estoque
    and d.estoque_disponivel is not null;
end
$$;

-- Counts `p_quantidade` combos as sold, or refuses without counting: past the combo's global
-- maximum, or (with an order) past its combos per sale. With an order the count is recorded
-- against it, to be given back if the order is deleted.
create function incrementar_vendas_combo(p_combo_id uuid, p_quantidade integer,
                                         p_pedido_id uuid default null)
returns void language plpgsql security definer set search_path = '' as $$
declare
  combo public.combos;
  por_venda integer;
  ja integer;
begin
  if p_quantidade is null or p_quantidade <= 0 then
    raise exception 'Quantidade inválida' using errcode = 'P0001';
  end if;
  select * into combo from public.combos c where c.id = p_combo_id for update;
  if not found or not velatto.can_access_tenant(combo.tenant_id) then
    raise exception 'Combo não encontrado' using errcode = 'P0001';
  end if;
  if coalesce(combo.quantidade_maxima, 0) > 0
     and combo.quantidade_vendida + p_quantidade > combo.quantidade_maxima then
    raise exception 'Combo esgotado: limite de compra excedido (restam %)',
      greatest(combo.quantidade_maxima - combo.quantidade_vendida, 0) using errcode = 'P0001';
  end if;
  if p_pedido_id is not null then
    if not exists (select 1 from public.pedidos p
                   where p.id = p_pedido_id and p.tenant_id = combo.tenant_id) then
      raise exception 'Pedido não encontrado' using errcode = 'P0001';
    end if;
    por_venda := coalesce(combo.max_por_pedido, combo.limite_compra);
    select coalesce(sum(quantidade), 0) into ja from public.pedido_combos
    where pedido_id = p_pedido_id and combo_id = p_combo_id;
    if por_venda is not null and ja + p_quantidade > por_venda then
      raise exception 'Limite de compra excedido: até % combo(s) por pedido', por_venda
        using errcode = 'P0001';
    end if;
    insert into public.pedido_combos (tenant_id, pedido_id, combo_id, quantidade)
    values (combo.tenant_id, p_pedido_id, p_combo_id, p_quantidade);
  end if;
  update public.combos set quantidade_vendida = quantidade_vendida + p_quantidade
  where id = p_combo_id;
end
$$;

create function velatto.devolver_vendas_combo() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  update public.combos set quantidade_vendida = greatest(quantidade_vendida - old.quantidade, 0)
  where id = old.combo_id;
  return old;
end
$$;
create trigger devolver_vendas after delete on pedido_combos
  for each row execute function velatto.devolver_vendas_combo();
