-- Price fluctuation ("BAR" prices): levels of a ticket type's fluctuation set-up, each with a
-- price per lot category; a level applies on a day when the calendar names it, or else when the
-- day's occupancy reaches it. calcular_bar_lote_multi answers one row per (day, lot category)
-- with the price to charge; days without a level have no rows and keep the lots' stored prices.

create table flutuacao_niveis (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  flutuacao_config_id uuid not null references flutuacao_config (id) on delete cascade,
  nome text not null check (nome <> ''),
  ordem integer not null default 0,
  -- Share of the day's stock sold (0-100) from which the level applies; null: calendar only.
  ocupacao_min numeric(5, 2) check (ocupacao_min between 0 and 100),
  ativo boolean not null default true
);
create index on flutuacao_niveis (flutuacao_config_id);

create table flutuacao_niveis_precos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nivel_id uuid not null references flutuacao_niveis (id) on delete cascade,
  categoria_lote_id uuid not null references categorias_lote (id) on delete cascade,
  preco numeric(12, 2) not null check (preco >= 0),
  unique (nivel_id, categoria_lote_id)
);

create table flutuacao_calendario (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  flutuacao_config_id uuid not null references flutuacao_config (id) on delete cascade,
  data date not null,
  nivel_id uuid not null references flutuacao_niveis (id) on delete cascade,
  motivo text,
  unique (flutuacao_config_id, data)
);

select velatto.apply_tenant_policies(t)
from unnest(array['flutuacao_niveis', 'flutuacao_niveis_precos',
                  'flutuacao_calendario']::regclass[]) t;

-- Runs with the caller's rights: row-level security keeps every tenant to its own set-ups. Only
-- days on which the type has an active availability get rows.
create function calcular_bar_lote_multi(p_tipo_ingresso_ids uuid[], p_data_inicio date,
                                        p_data_fim date)
returns table (tipo_ingresso_id uuid, data date, categoria_lote_id uuid, bar_id uuid, nome text,
               ordem integer, preco numeric, motivo text, fonte text)
language sql stable as $$
  with dias as (
    select c.id as config_id, c.tipo_ingresso_id, d.data,
           case when d.estoque_total > 0
                then (d.estoque_total - d.estoque_disponivel) * 100.0 / d.estoque_total
                else 0 end as ocupacao
    from flutuacao_config c
    join disponibilidade_ingresso d on d.tipo_ingresso_id = c.tipo_ingresso_id and d.ativo
    where c.ativo
      and c.tipo_ingresso_id = any (p_tipo_ingresso_ids)
      and d.data between p_data_inicio and p_data_fim
  ),
  escolhido as (
    select dias.tipo_ingresso_id, dias.data,
           coalesce(cal.nivel_id, occ.id) as nivel_id,
           case when cal.nivel_id is not null then coalesce(cal.motivo, 'Calendário')
                else format('Ocupação de %s%%', round(dias.ocupacao)) end as motivo,
           case when cal.nivel_id is not null then 'calendario' else 'ocupacao' end as fonte
    from dias
    left join flutuacao_calendario cal
      on cal.flutuacao_config_id = dias.config_id and cal.data = dias.data
    left join lateral (
      select n.id from flutuacao_niveis n
      where n.flutuacao_config_id = dias.config_id and n.ativo and n.ocupacao_min is not null
        and n.ocupacao_min <= dias.ocupacao
      order by n.ocupacao_min desc, n.ordem desc
      limit 1
    ) occ on true
  )
  select e.tipo_ingresso_id, e.data, p.categoria_lote_id, n.id, n.nome, n.ordem, p.preco,
         e.motivo, e.fonte
  from escolhido e
  join flutuacao_niveis n on n.id = e.nivel_id
  join flutuacao_niveis_precos p on p.nivel_id = n.id
  order by e.tipo_ingresso_id, e.data, p.categoria_lote_id
$$;
