-- Add-ons with their daily stock, and combos with their items.

create table adicionais (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  descricao_curta text,
  imagem_url text,
  categoria text,
  preco numeric(12, 2) not null default 0 check (preco >= 0),
  preco_especial numeric(12, 2) check (preco_especial >= 0),
  precos_faixa jsonb,
  regra_quantidade text not null default 'livre'
    check (regra_quantidade in ('por_pessoa', 'por_ingresso', 'por_pedido', 'livre')),
  quantidade_minima integer not null default 0 check (quantidade_minima >= 0),
  quantidade_maxima integer check (quantidade_maxima >= 0),
  obrigatorio boolean not null default false,
  controla_estoque boolean not null default false,
  -- Highlight of the card in the add-on list.
  destaque boolean not null default false,
  destaque_texto text,
  destaque_cor text,
  ordem integer not null default 0,
  data_inicio date,
  data_fim date,
  dias_semana_visivel integer[],
  datas_visivel date[],
  codigo_integracao text,
  ativo boolean not null default true,
  venda_avulsa boolean not null default true,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on adicionais (tenant_id, ativo);

create table adicional_disponibilidade (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  adicional_id uuid not null references adicionais (id) on delete cascade,
  data date not null,
  ativo boolean not null default true,
  estoque_disponivel integer,
  unique (adicional_id, data)
);

create table combos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  imagem_url text,
  ativo boolean not null default true,
  requer_data boolean not null default true,
  destaque boolean not null default false,
  tipo_desconto text not null default 'percentual',
  percentual_desconto numeric check (percentual_desconto between 0 and 100),
  preco_combo numeric(12, 2) check (preco_combo >= 0),
  preco_original numeric(12, 2) check (preco_original >= 0),
  max_por_pedido integer check (max_por_pedido > 0),
  limite_compra integer check (limite_compra > 0),
  venda_modo text,
  venda_inicio date,
  venda_fim date,
  venda_datas date[],
  produto_modo text,
  produto_inicio date,
  produto_fim date,
  produto_datas date[],
  data_inicio date,
  data_fim date,
  dias_antecedencia_venda integer,
  hora_corte_venda time,
  quantidade_vendida integer not null default 0,
  quantidade_maxima integer,
  modo_qrcode text not null default 'por_pessoa' check (modo_qrcode in ('por_pessoa', 'unico')),
  ordem integer not null default 0,
  created_at timestamptz not null default now()
);
create index on combos (tenant_id, ativo);

create table combo_itens (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  combo_id uuid not null references combos (id) on delete cascade,
  tipo_ingresso_id uuid references tipos_ingresso (id) on delete cascade,
  adicional_id uuid references adicionais (id) on delete cascade,
  is_brinde boolean not null default false,
  lote_id uuid references lotes_ingresso (id) on delete set null,
  categoria_lote_id uuid references categorias_lote (id) on delete set null,
  quantidade integer not null default 1 check (quantidade >= 1),
  preco_unitario numeric(12, 2) not null default 0 check (preco_unitario >= 0),
  ordem integer not null default 0,
  check (tipo_ingresso_id is not null or adicional_id is not null)
);
create index on combo_itens (combo_id);

select velatto.apply_tenant_policies(t)
from unnest(array['adicionais', 'adicional_disponibilidade', 'combos', 'combo_itens']::regclass[]) t;
