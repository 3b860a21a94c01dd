-- Ticket catalogue: types, days with stock, lots and lot categories, pictures, price
-- fluctuation settings and single-day tickets.

create table categorias_lote (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  preco numeric(12, 2) check (preco >= 0),
  tipo_publico text,
  ordem integer not null default 0,
  ativo boolean not null default true,
  created_at timestamptz not null default now()
);
create index on categorias_lote (tenant_id);

create table tipos_ingresso (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  imagem_url text,
  tipo text not null default 'dayuse'
    check (tipo in ('dayuse', 'evento', 'dayuse_sem_data', 'dia_unico', 'evento_mesa')),
  ativo boolean not null default true,
  status text not null default 'rascunho',
  principal boolean not null default false,
  form_config jsonb,
  cpf_opcional_por_idade boolean not null default false,
  idade_minima_cpf integer check (idade_minima_cpf >= 0),
  modo_coleta_participantes text not null default 'obrigatorio'
    check (modo_coleta_participantes in ('obrigatorio', 'opcional', 'pos_pagamento')),
  preco_base numeric(12, 2) check (preco_base >= 0),
  preco_exibicao_modo text,
  preco_exibicao_categoria_id uuid references categorias_lote (id) on delete set null,
  conta_pagamento text,
  voucher_instrucoes text[],
  ordem integer not null default 0,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on tipos_ingresso (tenant_id, ativo, status);
create unique index tipos_ingresso_one_principal on tipos_ingresso (tenant_id) where principal;

-- Stock may go negative after forced sales, so there is no lower bound on it.
create table disponibilidade_ingresso (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  data date not null,
  ativo boolean not null default true,
  estoque_total integer not null default 0 check (estoque_total >= 0),
  estoque_disponivel integer not null default 0,
  venda_encerra_em timestamptz,
  horario_entrada time,
  horario_saida time,
  created_at timestamptz not null default now(),
  unique (tipo_ingresso_id, data)
);
create index on disponibilidade_ingresso (tenant_id, data);

create table lotes_ingresso (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  disponibilidade_id uuid references disponibilidade_ingresso (id) on delete cascade,
  categoria_lote_id uuid references categorias_lote (id) on delete set null,
  nome text not null check (nome <> ''),
  preco numeric(12, 2) not null default 0 check (preco >= 0),
  descricao text,
  ativo boolean not null default true,
  tipo_publico text,
  ordem integer not null default 0,
  created_at timestamptz not null default now()
);
create index on lotes_ingresso (disponibilidade_id);
create index on lotes_ingresso (tipo_ingresso_id);

create table imagens_ingresso (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  url text not null,
  is_principal boolean not null default false,
  ordem integer not null default 0
);
create index on imagens_ingresso (tipo_ingresso_id);

create table flutuacao_config (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo_ingresso_id uuid references tipos_ingresso (id) on delete cascade,
  nome text,
  ativo boolean not null default true,
  config jsonb not null default '{}',
  created_at timestamptz not null default now()
);
create index on flutuacao_config (tenant_id);

-- Single-day tickets referred to by itens_pedido.ingresso_dia_unico_id.
create table ingressos_dia_unico (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  tipo_ingresso_id uuid not null references tipos_ingresso (id) on delete cascade,
  data date not null,
  ativo boolean not null default true,
  estoque_total integer not null default 0 check (estoque_total >= 0),
  estoque_disponivel integer not null default 0,
  created_at timestamptz not null default now()
);

select velatto.apply_tenant_policies(t)
from unnest(array['categorias_lote', 'tipos_ingresso', 'disponibilidade_ingresso',
                  'lotes_ingresso', 'imagens_ingresso', 'flutuacao_config',
                  'ingressos_dia_unico']::regclass[]) t;
