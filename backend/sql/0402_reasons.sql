-- Reasons the counter records for forced sales, courtesies and other exceptions: per tenant and
-- module, free text or a list (with the built-in "Outros" for anything else) and a minimum length.

create table motivos_config (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  modulo text not null check (modulo <> ''),
  modo text not null default 'aberto' check (modo in ('aberto', 'catalogo')),
  min_caracteres integer not null default 0 check (min_caracteres >= 0),
  unique (tenant_id, modulo)
);

create table motivos (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  modulo text not null check (modulo <> ''),
  nome text not null check (nome <> ''),
  imutavel boolean not null default false,
  ativo boolean not null default true,
  created_at timestamptz not null default now(),
  unique (tenant_id, modulo, nome)
);

select velatto.apply_tenant_policies(t)
from unnest(array['motivos_config', 'motivos']::regclass[]) t;

-- Built-in reasons stay as they are: the tenant may not rename, disable or remove them.
create function velatto.keep_builtin_reasons() returns trigger
language plpgsql as $$
begin
  if old.imutavel and current_user <> 'postgres' then
    raise exception 'O motivo "%" não pode ser alterado.', old.nome using errcode = 'P0001';
  end if;
  return case when tg_op = 'DELETE' then old else new end;
end
$$;
create trigger motivos_builtin before update or delete on motivos
  for each row execute function velatto.keep_builtin_reasons();
