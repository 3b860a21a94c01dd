-- Orders with their items, participants, add-ons and payments; lodging reservations; payment
-- links and quotes. Deleting an order or an item takes its dependent rows with it.

create table pedidos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  numero_pedido text not null check (numero_pedido <> ''),
  cliente_id uuid references usuarios (id) on delete set null,
  cliente_nome text,
  cliente_email text,
  subtotal numeric(12, 2) not null default 0,
  desconto numeric(12, 2) not null default 0,
  desconto_promocao numeric(12, 2),
  promocoes_aplicadas jsonb,
  cupom_id uuid references cupons (id) on delete set null,
  cupom_codigo text,
  total numeric(12, 2) not null default 0 check (total >= 0),
  total_pago numeric(12, 2),
  total_pix numeric(12, 2),
  total_cartao numeric(12, 2),
  taxa_paga numeric(12, 2),
  status text not null default 'pendente'
    check (status in ('pendente', 'pago', 'cancelado', 'expirado', 'estornado')),
  origem text,
  modo_cobranca text check (modo_cobranca in ('imediato', 'cortesia', 'link')),
  forma_pagamento text,
  pago_em timestamptz,
  codigo_autorizacao text,
  transaction_id text,
  motivo_cortesia text,
  expira_em timestamptz,
  vendedor_id uuid references admin_profiles (id) on delete set null,
  qtd_pagamentos integer,
  conta_pagamento text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  unique (tenant_id, numero_pedido)
);
create index on pedidos (tenant_id, created_at desc);

create table itens_pedido (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  tipo_ingresso_id uuid references tipos_ingresso (id) on delete set null,
  disponibilidade_id uuid references disponibilidade_ingresso (id) on delete set null,
  lote_id uuid references lotes_ingresso (id) on delete set null,
  combo_id uuid references combos (id) on delete set null,
  combo_item_id uuid references combo_itens (id) on delete set null,
  nome_ingresso text not null check (nome_ingresso <> ''),
  tipo_ingresso text not null
    check (tipo_ingresso in ('dayuse', 'evento', 'dayuse_sem_data', 'dia_unico', 'evento_mesa')),
  data_uso date,
  quantidade integer not null check (quantidade >= 1),
  preco_unitario numeric(12, 2) not null check (preco_unitario >= 0),
  subtotal numeric(12, 2) not null check (subtotal >= 0),
  preco_original numeric(12, 2),
  desconto_aplicado numeric(12, 2) not null default 0,
  ingresso_dia_unico_id uuid references ingressos_dia_unico (id) on delete set null,
  created_at timestamptz not null default now()
);
create index on itens_pedido (pedido_id);

-- Codes are not unique: the participants of a single-code combo share the group's code.
create table pessoas_ingresso (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  item_pedido_id uuid not null references itens_pedido (id) on delete cascade,
  nome text not null,
  cpf text,
  data_nascimento date,
  qr_code text check (length(qr_code) between 8 and 32),
  combo_qr_code text,
  is_titular boolean not null default false,
  checkin_realizado boolean not null default false,
  checkin_em timestamptz,
  campos_adicionais jsonb,
  created_at timestamptz not null default now()
);
create index on pessoas_ingresso (item_pedido_id);
create index on pessoas_ingresso (tenant_id, qr_code);

create table pedido_adicionais (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  adicional_id uuid references adicionais (id) on delete set null,
  adicional_disponibilidade_id uuid references adicional_disponibilidade (id) on delete set null,
  combo_id uuid references combos (id) on delete set null,
  combo_item_id uuid references combo_itens (id) on delete set null,
  nome_adicional text not null,
  categoria text,
  quantidade integer not null check (quantidade >= 1),
  preco_unitario numeric(12, 2) not null check (preco_unitario >= 0),
  subtotal numeric(12, 2) not null check (subtotal >= 0),
  is_brinde boolean not null default false,
  codigo_integracao text,
  estoque_reservado_em timestamptz,
  data_uso date,
  created_at timestamptz not null default now()
);
create index on pedido_adicionais (pedido_id);

create table pagamentos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  forma_pagamento text not null default 'desconhecido',
  valor numeric(12, 2) not null check (valor >= 0),
  codigo_autorizacao text,
  parcelas integer,
  troco numeric(12, 2),
  status text not null default 'aprovado',
  pago_em timestamptz,
  created_at timestamptz not null default now()
);
create index on pagamentos (pedido_id);

create table reservas (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  modalidade text not null default 'hospedagem' check (modalidade in ('hospedagem', 'camping')),
  num_vagas integer not null default 1 check (num_vagas >= 1),
  quantidade_consumida integer,
  acomodacao_id uuid not null references tipos_acomodacao (id),
  plano_tarifario_id uuid references planos_tarifarios (id) on delete set null,
  data_checkin date not null,
  data_checkout date not null,
  num_adultos integer not null default 1 check (num_adultos >= 0),
  num_criancas integer not null default 0 check (num_criancas >= 0),
  idades_criancas integer[],
  valor_total numeric(12, 2) not null check (valor_total >= 0),
  status text not null default 'pendente',
  hospede_nome text,
  hospede_cpf text,
  hospede_email text,
  hospede_telefone text,
  hospede_dados jsonb,
  observacoes text,
  created_at timestamptz not null default now(),
  check (data_checkout > data_checkin)
);
create index on reservas (pedido_id);

create table reserva_diarias (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  reserva_id uuid not null references reservas (id) on delete cascade,
  data date not null,
  valor_diaria numeric(12, 2) not null,
  temporada_id uuid references temporadas (id) on delete set null,
  promocao_id uuid references promocoes (id) on delete set null
);
create index on reserva_diarias (reserva_id);

-- Nightly rows are written without a tenant: they take their reservation's.
create function velatto.fill_tenant_from_reserva() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  select r.tenant_id into new.tenant_id from public.reservas r where r.id = new.reserva_id;
  return new;
end
$$;
create trigger fill_tenant before insert or update of reserva_id on reserva_diarias
  for each row execute function velatto.fill_tenant_from_reserva();

create table links_pagamento (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  pedido_id uuid not null references pedidos (id) on delete cascade,
  token text unique,
  status text not null default 'pendente',
  valor_total numeric(12, 2) not null check (valor_total >= 0),
  validade_horas integer not null default 24,
  expira_em timestamptz,
  operador_id uuid,
  operador_nome text,
  cliente_nome text,
  cliente_email text,
  cliente_whatsapp text,
  provedor text,
  checkout_url text,
  pago_em timestamptz,
  created_at timestamptz not null default now()
);
create index on links_pagamento (pedido_id);

create table cotacoes (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  numero_cotacao text not null,
  token text not null unique,
  tipo text not null check (tipo in ('ingresso', 'hospedagem')),
  cliente_id uuid references usuarios (id) on delete set null,
  operador_id uuid references admin_profiles (id) on delete set null,
  operador_nome text,
  itens jsonb not null default '[]',
  observacoes text,
  validade_horas integer not null,
  expira_em timestamptz not null,
  origem text,
  status text not null default 'aberta',
  hospede_nome text,
  hospede_email text,
  hospede_telefone text,
  hospede_cpf text,
  data_uso_principal date,
  data_checkin date,
  data_checkout date,
  num_adultos integer,
  num_criancas integer,
  idades_criancas integer[],
  created_at timestamptz not null default now(),
  unique (tenant_id, numero_cotacao)
);

select velatto.apply_tenant_policies(t)
from unnest(array['pedidos', 'itens_pedido', 'pessoas_ingresso', 'pedido_adicionais',
                  'pagamentos', 'reservas', 'reserva_diarias', 'links_pagamento',
                  'cotacoes']::regclass[]) t;
