-- A row may only point at rows of its own tenant: without this, staff of one park could hang
-- their rows (items, participants, reservations...) under another park's orders, since foreign
-- keys are checked past row-level security. Every table with a tenant_id gets a guard for each
-- single-column foreign key to the `id` of another table with a tenant_id; tables created later
-- get theirs when created.

create or replace function velatto.check_parent_tenants() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  row_data constant jsonb := to_jsonb(new);
  parent_tenant uuid;
  i integer := 0;
begin
  -- TG_ARGV holds pairs: foreign-key column, referenced table.
  while i < tg_nargs loop
    if row_data ->> tg_argv[i] is not null then
      execute format('select tenant_id from public.%I where id = $1', tg_argv[i + 1])
        into parent_tenant using (row_data ->> tg_argv[i])::uuid;
      if parent_tenant is not null and parent_tenant is distinct from (row_data ->> 'tenant_id')::uuid then
        raise exception using errcode = '42501',
          message = format('%s aponta para um registro de outra empresa', tg_argv[i]);
      end if;
    end if;
    i := i + 2;
  end loop;
  return new;
end
$$;

-- (Re)creates the guard of one table from its foreign keys.
create or replace function velatto.guard_parent_tenants(p_table regclass) returns void
language plpgsql as $$
declare
  arguments text;
begin
  if not exists (select 1 from pg_attribute where attrelid = p_table and attname = 'tenant_id'
                 and not attisdropped) then
    return;
  end if;
  select string_agg(format('%L, %L', a.attname, r.relname), ', ' order by k.conname) into arguments
  from pg_constraint k
  join pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1]
  join pg_class r on r.oid = k.confrelid
  join pg_attribute ra on ra.attrelid = k.confrelid and ra.attnum = k.confkey[1]
  where k.conrelid = p_table and k.contype = 'f' and cardinality(k.conkey) = 1
    and ra.attname = 'id' and r.relnamespace = 'public'::regnamespace
    and exists (select 1 from pg_attribute t where t.attrelid = k.confrelid and t.attname = 'tenant_id'
                and not t.attisdropped);
  execute format('drop trigger if exists same_tenant_parents on %s', p_table);
  if arguments is not null then
    execute format('create trigger same_tenant_parents before insert or update on %s '
                   'for each row execute function velatto.check_parent_tenants(%s)', p_table, arguments);
  end if;
end
$$;

select velatto.guard_parent_tenants(c.oid)
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';

-- New tables: row-level security on, and the guard.
create or replace function velatto.enable_rls_on_new_tables() returns event_trigger
language plpgsql as $$
declare
  created record;
begin
  for created in
    select objid::regclass as table_name from pg_event_trigger_ddl_commands()
    where command_tag = 'CREATE TABLE' and schema_name = 'public' and object_type = 'table'
  loop
    execute format('alter table %s enable row level security', created.table_name);
    perform velatto.guard_parent_tenants(created.table_name);
  end loop;
end
$$;
