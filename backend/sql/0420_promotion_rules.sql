-- Ticket promotions: one rule table per promotion type, payment-method promotions, the lookups
-- the counter's promotion engine calls (active promotions for a ticket, lot, combo and use day;
-- the rule lists of one promotion) and the payment-method promotions of a method and ticket types.
--
-- "Today" for sale windows is the park's calendar day (its time zone), never the server's UTC day.

alter table tenants add column fuso_horario text not null default 'America/Sao_Paulo';

create function velatto.tenant_today(p_tenant_id uuid) returns date
language sql stable security definer set search_path = '' as $$
  select (now() at time zone coalesce((select t.fuso_horario from public.tenants t
                                       where t.id = p_tenant_id), 'America/Sao_Paulo'))::date
$$;

-- Window test of a sale or use window: mode `especificas` lists its days; any other mode is a
-- range whose missing ends are open.
create function velatto.in_window(p_modo text, p_inicio date, p_fim date, p_datas date[],
                                  p_dia date) returns boolean
language sql immutable as $$
  select case
    when p_modo = 'especificas' then coalesce(p_dia = any (p_datas), false)
    else (p_inicio is null or p_dia >= p_inicio) and (p_fim is null or p_dia <= p_fim)
  end
$$;

create table promocao_tiers (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  ordem integer not null default 0,
  quantidade_min integer not null check (quantidade_min >= 0),
  desconto_percentual numeric(6, 2) check (desconto_percentual between 0 and 100),
  desconto_fixo numeric(12, 2) check (desconto_fixo >= 0)
);
create index on promocao_tiers (promocao_id);

create table promocao_early_purchase (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  ordem integer not null default 0,
  modo text not null default 'dias' check (modo in ('dias', 'periodo_uso')),
  dias_antecedencia_min integer check (dias_antecedencia_min >= 0),
  dias_antecedencia_max integer check (dias_antecedencia_max >= 0),
  periodo_inicio date,
  periodo_fim date,
  maximo_disponivel integer check (maximo_disponivel >= 0),
  vendas_realizadas integer not null default 0 check (vendas_realizadas >= 0),
  desconto_percentual numeric(6, 2) check (desconto_percentual between 0 and 100),
  desconto_fixo numeric(12, 2) check (desconto_fixo >= 0)
);
create index on promocao_early_purchase (promocao_id);

-- Rules of FIXED_DISCOUNT and FIXED_DATE promotions.
create table promocao_fixed_discount (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  ordem integer not null default 0,
  quantidade_min integer check (quantidade_min >= 0),
  valor_min numeric(12, 2) check (valor_min >= 0),
  desconto_percentual numeric(6, 2) check (desconto_percentual between 0 and 100),
  desconto_fixo numeric(12, 2) check (desconto_fixo >= 0)
);
create index on promocao_fixed_discount (promocao_id);

-- Rules of BUY_N_GET_M and RETURN_TICKET promotions.
create table promocao_buy_n_get (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  ordem integer not null default 0,
  combo_compra_id uuid references combos (id) on delete cascade,
  produto_compra_id uuid references tipos_ingresso (id) on delete cascade,
  lote_compra_id uuid references lotes_ingresso (id) on delete set null,
  categoria_compra_id uuid references categorias_lote (id) on delete set null,
  quantidade_compra integer not null check (quantidade_compra > 0),
  preco_compra numeric(12, 2) check (preco_compra >= 0),
  produto_gratis_id uuid references tipos_ingresso (id) on delete cascade,
  lote_gratis_id uuid references lotes_ingresso (id) on delete set null,
  categoria_gratis_id uuid references categorias_lote (id) on delete set null,
  quantidade_gratis integer not null check (quantidade_gratis > 0),
  preco_produto_gratis numeric(12, 2) not null default 0 check (preco_produto_gratis >= 0)
);
create index on promocao_buy_n_get (promocao_id);

create table promocao_category_pair (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  desconto_percentual numeric(6, 2) not null check (desconto_percentual between 0 and 100),
  quantidade_min integer check (quantidade_min >= 1),
  categorias_elegiveis text[],
  desconto_no_mais_barato boolean not null default true
);
create index on promocao_category_pair (promocao_id);

create table promocao_tarifa_fixa (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  ordem integer not null default 0,
  lote_id uuid not null references lotes_ingresso (id) on delete cascade,
  preco_fixo numeric(12, 2) check (preco_fixo >= 0),
  maximo_disponivel integer check (maximo_disponivel >= 0),
  vendas_realizadas integer not null default 0 check (vendas_realizadas >= 0),
  -- [{data, vendidos, maximo}] per use day
  limites_data jsonb check (limites_data is null or jsonb_typeof(limites_data) = 'array'),
  -- {"0": price on Sundays, ..., "6": price on Saturdays}
  precos_por_dia_semana jsonb
    check (precos_por_dia_semana is null or jsonb_typeof(precos_por_dia_semana) = 'object')
);
create index on promocao_tarifa_fixa (promocao_id);

-- PAYMENT_METHOD_DISCOUNT promotions: a percentage off when paying by PIX or credit card. They
-- cover the ticket types of their product rows, or every ticket type when they have none.
create table promocao_pagamento (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  forma_pagamento text not null check (forma_pagamento in ('pix', 'credit_card')),
  desconto_percentual numeric(6, 2) not null check (desconto_percentual between 0 and 100),
  unique (promocao_id, forma_pagamento)
);

select velatto.apply_tenant_policies(t)
from unnest(array['promocao_tiers', 'promocao_early_purchase', 'promocao_fixed_discount',
                  'promocao_buy_n_get', 'promocao_category_pair', 'promocao_tarifa_fixa',
                  'promocao_pagamento']::regclass[]) t;

-- The types the counter's engine applies; the others (payment method, combo, coupon, lodging)
-- are never returned by the active-promotion lookups.
create function velatto.engine_promotion_type(p_nome text) returns boolean
language sql immutable as $$
  select p_nome in ('TIERED_QUANTITY', 'EARLY_PURCHASE', 'FIXED_DISCOUNT', 'FIXED_DATE',
                    'BUY_N_GET_M', 'RETURN_TICKET', 'CATEGORY_PAIR_DISCOUNT', 'TARIFA_FIXA')
$$;

-- Active promotions of a ticket type (and lot) on a use day: active, of an engine type, on sale
-- today (the park's day), usable on that day, and covering the ticket type by a product row (a
-- row naming a lot covers that lot only). Ordered by priority. Runs with the caller's rights.
create function get_promocoes_ativas(p_tenant_id uuid, p_tipo_ingresso_id uuid, p_lote_id uuid,
                                     p_data_uso date)
returns table (promocao_id uuid, tipo_id uuid, tipo_nome text, nome text, prioridade integer,
               acumulavel boolean, aplicacao_automatica boolean, aplicar_em_adicionais boolean,
               adicionais_elegiveis uuid[], data_especifica date, mensagem_aviso text,
               limite_compra integer)
language sql stable as $$
  select p.id, p.tipo_id, t.nome, p.nome, p.prioridade, p.acumulavel, p.aplicacao_automatica,
         p.aplicar_em_adicionais, p.adicionais_elegiveis, p.data_especifica, p.mensagem_aviso,
         p.limite_compra
  from promocoes p
  join promocao_tipo t on t.id = p.tipo_id
  where p.tenant_id = p_tenant_id and p.ativo and velatto.engine_promotion_type(t.nome)
    and velatto.in_window(p.venda_modo, p.venda_inicio, p.venda_fim, p.venda_datas,
                          velatto.tenant_today(p_tenant_id))
    and (p_data_uso is null or velatto.in_window(p.produto_modo, p.produto_inicio, p.produto_fim,
                                                 p.produto_datas, p_data_uso))
    and exists (select 1 from promocao_produtos pp
                where pp.promocao_id = p.id and pp.tipo_ingresso_id = p_tipo_ingresso_id
                  and (pp.lote_id is null or pp.lote_id = p_lote_id))
  order by p.prioridade, p.id
$$;

create function get_promocoes_ativas_combo(p_tenant_id uuid, p_combo_id uuid, p_data_uso date)
returns table (promocao_id uuid, tipo_id uuid, tipo_nome text, nome text, prioridade integer,
               acumulavel boolean, aplicacao_automatica boolean, aplicar_em_adicionais boolean,
               adicionais_elegiveis uuid[], data_especifica date, mensagem_aviso text,
               limite_compra integer)
language sql stable as $$
  select p.id, p.tipo_id, t.nome, p.nome, p.prioridade, p.acumulavel, p.aplicacao_automatica,
         p.aplicar_em_adicionais, p.adicionais_elegiveis, p.data_especifica, p.mensagem_aviso,
         p.limite_compra
  from promocoes p
  join promocao_tipo t on t.id = p.tipo_id
  where p.tenant_id = p_tenant_id and p.ativo and velatto.engine_promotion_type(t.nome)
    and velatto.in_window(p.venda_modo, p.venda_inicio, p.venda_fim, p.venda_datas,
                          velatto.tenant_today(p_tenant_id))
    and (p_data_uso is null or velatto.in_window(p.produto_modo, p.produto_inicio, p.produto_fim,
                                                 p.produto_datas, p_data_uso))
    and exists (select 1 from promocao_produtos pp
                where pp.promocao_id = p.id and pp.combo_id = p_combo_id)
  order by p.prioridade, p.id
$$;

create function get_promocao_tiers(p_promocao_id uuid)
returns table (quantidade_min integer, desconto_percentual numeric, desconto_fixo numeric)
language sql stable as $$
  select r.quantidade_min, r.desconto_percentual, r.desconto_fixo
  from promocao_tiers r where r.promocao_id = p_promocao_id order by r.ordem, r.quantidade_min
$$;

create function get_promocao_early_purchase(p_promocao_id uuid)
returns table (modo text, dias_antecedencia_min integer, dias_antecedencia_max integer,
               periodo_inicio text, periodo_fim text, maximo_disponivel integer,
               vendas_realizadas integer, desconto_percentual numeric, desconto_fixo numeric)
language sql stable as $$
  select r.modo, r.dias_antecedencia_min, r.dias_antecedencia_max,
         to_char(r.periodo_inicio, 'YYYY-MM-DD'), to_char(r.periodo_fim, 'YYYY-MM-DD'),
         r.maximo_disponivel, r.vendas_realizadas, r.desconto_percentual, r.desconto_fixo
  from promocao_early_purchase r where r.promocao_id = p_promocao_id order by r.ordem
$$;

create function get_promocao_fixed_discount(p_promocao_id uuid)
returns table (quantidade_min integer, valor_min numeric, desconto_percentual numeric,
               desconto_fixo numeric)
language sql stable as $$
  select r.quantidade_min, r.valor_min, r.desconto_percentual, r.desconto_fixo
  from promocao_fixed_discount r where r.promocao_id = p_promocao_id order by r.ordem
$$;

create function get_promocao_buy_n_get(p_promocao_id uuid)
returns table (id uuid, combo_compra_id uuid, produto_compra_id uuid, lote_compra_id uuid,
               categoria_compra_id uuid, quantidade_compra integer, preco_compra numeric,
               produto_gratis_id uuid, produto_gratis_nome text, lote_gratis_id uuid,
               categoria_gratis_id uuid, quantidade_gratis integer, preco_produto_gratis numeric)
language sql stable as $$
  select r.id, r.combo_compra_id, r.produto_compra_id, r.lote_compra_id, r.categoria_compra_id,
         r.quantidade_compra, r.preco_compra, r.produto_gratis_id, g.nome, r.lote_gratis_id,
         r.categoria_gratis_id, r.quantidade_gratis, r.preco_produto_gratis
  from promocao_buy_n_get r
  left join tipos_ingresso g on g.id = r.produto_gratis_id
  where r.promocao_id = p_promocao_id order by r.ordem
$$;

create function get_promocao_category_pair(p_promocao_id uuid)
returns table (desconto_percentual numeric, quantidade_min integer, categorias_elegiveis text[],
               desconto_no_mais_barato boolean)
language sql stable as $$
  select r.desconto_percentual, r.quantidade_min, r.categorias_elegiveis,
         r.desconto_no_mais_barato
  from promocao_category_pair r where r.promocao_id = p_promocao_id order by r.id
$$;

create function get_promocao_tarifa_fixa(p_promocao_id uuid)
returns table (lote_id uuid, preco_fixo numeric, maximo_disponivel integer,
               vendas_realizadas integer, limites_data jsonb, precos_por_dia_semana jsonb)
language sql stable as $$
  select r.lote_id, r.preco_fixo, r.maximo_disponivel, r.vendas_realizadas, r.limites_data,
         r.precos_por_dia_semana
  from promocao_tarifa_fixa r where r.promocao_id = p_promocao_id order by r.ordem
$$;

-- Payment-method promotions of a method that cover at least one of the ticket types: active, on
-- sale today, ordered by priority.
create function get_promocoes_pagamento(p_tenant_id uuid, p_forma_pagamento text,
                                        p_tipo_ingresso_ids uuid[])
returns table (promocao_id uuid, nome text, prioridade integer, acumulavel boolean,
               desconto_percentual numeric)
language sql stable as $$
  select p.id, p.nome, p.prioridade, p.acumulavel, r.desconto_percentual
  from promocoes p
  join promocao_tipo t on t.id = p.tipo_id and t.nome = 'PAYMENT_METHOD_DISCOUNT'
  join promocao_pagamento r on r.promocao_id = p.id and r.forma_pagamento = p_forma_pagamento
  where p.tenant_id = p_tenant_id and p.ativo
    and velatto.in_window(p.venda_modo, p.venda_inicio, p.venda_fim, p.venda_datas,
                          velatto.tenant_today(p_tenant_id))
    and (not exists (select 1 from promocao_produtos pp where pp.promocao_id = p.id)
         or exists (select 1 from promocao_produtos pp
                    where pp.promocao_id = p.id
                      and pp.tipo_ingresso_id = any (coalesce(p_tipo_ingresso_ids, '{}'))))
  order by p.prioridade, p.id
$$;

grant execute on function velatto.tenant_today(uuid), velatto.in_window(text, date, date, date[], date),
  velatto.engine_promotion_type(text) to authenticated, service_role;
