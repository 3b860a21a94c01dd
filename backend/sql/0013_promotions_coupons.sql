-- Promotions (rules by type, products, return tickets, lodging tiers and scope) and coupons.

create table promocao_tipo (
  id uuid primary key default gen_random_uuid(),
  nome text not null unique
);
insert into promocao_tipo (nome) values
  ('TIERED_QUANTITY'), ('EARLY_PURCHASE'), ('FIXED_DISCOUNT'), ('FIXED_DATE'), ('BUY_N_GET_M'),
  ('RETURN_TICKET'), ('CATEGORY_PAIR_DISCOUNT'), ('TARIFA_FIXA'), ('PAYMENT_METHOD_DISCOUNT'),
  ('FIXED_COMBO'), ('COUPON'), ('HOSPEDAGEM_DESCONTO_DIARIA'), ('HOSPEDAGEM_PERIODO_DESCONTO');
revoke insert, update, delete on promocao_tipo from authenticated;
create policy promocao_tipo_read on promocao_tipo for select to authenticated using (true);

create table promocoes (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  ativo boolean not null default true,
  tipo_id uuid not null references promocao_tipo (id),
  prioridade integer not null default 0,
  venda_modo text,
  venda_inicio date,
  venda_fim date,
  venda_datas date[],
  produto_modo text,
  produto_inicio date,
  produto_fim date,
  produto_datas date[],
  acumulavel boolean not null default false,
  aplicacao_automatica boolean not null default true,
  aplicar_em_adicionais boolean not null default false,
  adicionais_elegiveis uuid[],
  data_especifica date,
  mensagem_aviso text,
  limite_compra integer check (limite_compra > 0),
  hospedagem_apenas_pix boolean not null default false,
  promo_criancas_gratis_qtd integer,
  promo_criancas_gratis_idade_max integer,
  tarifa_fixa_modo text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on promocoes (tenant_id, ativo);

create table promocao_produtos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  tipo_ingresso_id uuid references tipos_ingresso (id) on delete cascade,
  combo_id uuid references combos (id) on delete cascade,
  lote_id uuid references lotes_ingresso (id) on delete cascade
);
create index on promocao_produtos (promocao_id);

create table promocao_retorno (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null unique references promocoes (id) on delete cascade,
  compra_dias_semana integer[],
  validade_base text,
  validade_data_fixa date,
  validade_dias integer
);

create table promocao_hospedagem_diaria_desconto (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  numero_diaria_min integer not null check (numero_diaria_min >= 1),
  numero_diaria_max integer,
  desconto_percentual numeric not null check (desconto_percentual between 0 and 100)
);

create table promocao_acomodacoes (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  promocao_id uuid not null references promocoes (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  plano_tarifario_id uuid references planos_tarifarios (id) on delete cascade
);

-- Validity bounds are instants (compared with the current ISO instant).
create table cupons (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  codigo text not null check (codigo = upper(codigo) and length(codigo) between 1 and 32),
  nome text,
  tipo_desconto text not null default 'percentual',
  valor numeric(12, 2) not null check (valor >= 0),
  valor_maximo_desconto numeric(12, 2),
  valor_minimo_pedido numeric(12, 2),
  validade_inicio timestamptz,
  validade_fim timestamptz,
  ativo boolean not null default true,
  promocao_id uuid references promocoes (id) on delete set null,
  aplicar_em_adicionais boolean not null default false,
  adicionais_elegiveis uuid[],
  mensagem_aviso text,
  acumulavel boolean not null default true,
  limite_uso integer,
  usos integer not null default 0,
  created_at timestamptz not null default now(),
  unique (tenant_id, codigo)
);

select velatto.apply_tenant_policies(t)
from unnest(array['promocoes', 'promocao_produtos', 'promocao_retorno',
                  'promocao_hospedagem_diaria_desconto', 'promocao_acomodacoes',
                  'cupons']::regclass[]) t;
