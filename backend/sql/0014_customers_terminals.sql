-- Customers of a tenant (sharing the table with other person roles) and card-terminal settings.

create table usuarios (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  user_id uuid references auth.users (id) on delete set null,
  role text not null default 'cliente',
  nome text,
  nome_completo text,
  sobrenome text,
  email text,
  cpf text check (cpf ~ '^[0-9]*$'),
  tipo_documento text not null default 'cpf'
    check (tipo_documento in ('cpf', 'passaporte', 'doc_estrangeiro')),
  documento text,
  pais text not null default 'BR',
  whatsapp text,
  telefone text,
  data_nascimento date,
  cep text,
  rua text,
  numero text,
  complemento text,
  bairro text,
  cidade text,
  estado text,
  campos_adicionais jsonb,
  criado_via text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create unique index usuarios_email_per_tenant on usuarios (tenant_id, lower(email))
  where email is not null and email <> '';
create unique index usuarios_cpf_per_tenant on usuarios (tenant_id, cpf)
  where cpf is not null and cpf <> '';
create index on usuarios (tenant_id, role);

create table tenant_tef_config (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  provider text not null check (provider in ('supertef', 'stone_connect')),
  ativo boolean not null default true,
  stone_terminal_serial text,
  api_token text,
  cliente_chave text,
  terminais jsonb not null default '[]',
  created_at timestamptz not null default now()
);
create index on tenant_tef_config (tenant_id) where ativo;

select velatto.apply_tenant_policies(t)
from unnest(array['usuarios', 'tenant_tef_config']::regclass[]) t;
