-- Lodging and camping: rate plans, accommodation types, seasons, rates, best-available-rate
-- levels, sale windows and nightly availability.

create table planos_tarifarios (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  ordem integer not null default 0,
  modalidade text not null default 'hospedagem' check (modalidade in ('hospedagem', 'camping')),
  forma_pagamento text not null default 'ambos' check (forma_pagamento in ('pix', 'cartao', 'ambos')),
  taxa_imposto_percentual numeric not null default 0 check (taxa_imposto_percentual >= 0),
  desconto_pix_ativo boolean not null default false,
  desconto_pix_percentual numeric not null default 0 check (desconto_pix_percentual between 0 and 100),
  criancas_gratis_qtd integer not null default 0 check (criancas_gratis_qtd >= 0),
  criancas_gratis_idade_max integer,
  ativo boolean not null default true,
  created_at timestamptz not null default now()
);
create index on planos_tarifarios (tenant_id, ativo);

create table tipos_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  modalidade text not null default 'hospedagem' check (modalidade in ('hospedagem', 'camping')),
  ativo boolean not null default true,
  ordem integer not null default 0,
  max_adultos integer not null default 2 check (max_adultos >= 0),
  max_criancas integer not null default 0 check (max_criancas >= 0),
  max_ocupacao_total integer,
  quantidade_unidades integer not null default 1 check (quantidade_unidades >= 0),
  tipo_cama text,
  tamanho_m2 numeric,
  base_preco text check (base_preco in ('por_pessoa', 'por_vaga', 'por_pacote')),
  capacidade_em text,
  aceita_veiculo boolean not null default false,
  tem_energia boolean not null default false,
  pet_friendly boolean not null default false,
  created_at timestamptz not null default now()
);
create index on tipos_acomodacao (tenant_id, modalidade, ativo);

create table imagens_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  url text not null,
  is_principal boolean not null default false,
  ordem integer not null default 0
);
create index on imagens_acomodacao (acomodacao_id);

create table temporadas (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null,
  data_inicio date not null,
  data_fim date not null,
  dias_semana integer[],
  prioridade integer not null default 0,
  planos_permitidos uuid[],
  ativo boolean not null default true,
  acrescimo_percentual numeric not null default 0,
  modalidade text not null default 'hospedagem' check (modalidade in ('hospedagem', 'camping')),
  check (data_fim >= data_inicio)
);
create index on temporadas (tenant_id, ativo);

create table tarifas (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  plano_tarifario_id uuid not null references planos_tarifarios (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  temporada_id uuid references temporadas (id) on delete cascade,
  dias_semana integer[],
  valores_pessoas jsonb not null default '{}',
  diaria_minima integer not null default 1 check (diaria_minima >= 1),
  ativo boolean not null default true
);
create index on tarifas (tenant_id, ativo);
create index on tarifas (acomodacao_id);

create table hospedagem_bar_config (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  plano_tarifario_id uuid references planos_tarifarios (id) on delete cascade,
  nome text,
  ativo boolean not null default true
);

create table hospedagem_bar_nivel (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  bar_config_id uuid not null references hospedagem_bar_config (id) on delete cascade,
  nome text not null,
  ordem integer not null default 0,
  cor text,
  ativo boolean not null default true
);

create table hospedagem_temporada_bar (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  temporada_id uuid not null references temporadas (id) on delete cascade,
  bar_config_id uuid not null references hospedagem_bar_config (id) on delete cascade,
  bar_inicial_id uuid references hospedagem_bar_nivel (id) on delete set null
);

create table hospedagem_bar_progressao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  temporada_bar_id uuid not null references hospedagem_temporada_bar (id) on delete cascade,
  bar_origem_id uuid not null references hospedagem_bar_nivel (id) on delete cascade,
  bar_destino_id uuid not null references hospedagem_bar_nivel (id) on delete cascade,
  trigger_quantidade integer,
  trigger_dias_antecedencia integer,
  trigger_ocupacao_percentual numeric,
  ativo boolean not null default true
);

create table hospedagem_bar_tarifa (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  bar_nivel_id uuid not null references hospedagem_bar_nivel (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  dias_semana integer[],
  valores_pessoas jsonb not null default '{}',
  ativo boolean not null default true
);

-- A type is on sale only inside a window of its own or a tenant-wide one (acomodacao_id null).
create table janelas_venda_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  acomodacao_id uuid references tipos_acomodacao (id) on delete cascade,
  data_inicio date not null,
  data_fim date not null,
  ativo boolean not null default true,
  check (data_fim >= data_inicio)
);

create table disponibilidade_acomodacao (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  acomodacao_id uuid not null references tipos_acomodacao (id) on delete cascade,
  data date not null,
  unidades_total integer not null default 0 check (unidades_total >= 0),
  unidades_disponiveis integer not null default 0,
  stop_sell boolean not null default false,
  unique (acomodacao_id, data)
);

select velatto.apply_tenant_policies(t)
from unnest(array['planos_tarifarios', 'tipos_acomodacao', 'imagens_acomodacao', 'temporadas',
                  'tarifas', 'hospedagem_bar_config', 'hospedagem_bar_nivel',
                  'hospedagem_temporada_bar', 'hospedagem_bar_progressao',
                  'hospedagem_bar_tarifa', 'janelas_venda_acomodacao',
                  'disponibilidade_acomodacao']::regclass[]) t;
