-- Link tables (rows without a tenant of their own that join rows of tenants, such as
-- admin_profile_grupos) may only join rows of one tenant: a manager of one park must not hang a
-- member onto another park's group. Rows without a tenant (shared groups, master profiles) join
-- anything. guard_parent_tenants now guards both kinds of table, so the tables of later
-- migrations get it when created, as before.

create or replace function velatto.check_link_tenants() returns trigger
language plpgsql security definer set search_path = '' as $$
declare
  row_data constant jsonb := to_jsonb(new);
  parent_tenant uuid;
  first_tenant uuid;
  first_column text;
  i integer := 0;
begin
  -- TG_ARGV holds pairs: foreign-key column, referenced table.
  while i < tg_nargs loop
    if row_data ->> tg_argv[i] is not null then
      execute format('select tenant_id from public.%I where id = $1', tg_argv[i + 1])
        into parent_tenant using (row_data ->> tg_argv[i])::uuid;
      if parent_tenant is not null then
        if first_tenant is null then
          first_tenant := parent_tenant;
          first_column := tg_argv[i];
        elsif parent_tenant <> first_tenant then
          raise exception using errcode = '42501',
            message = format('%s e %s pertencem a empresas diferentes', first_column, tg_argv[i]);
        end if;
      end if;
    end if;
    i := i + 2;
  end loop;
  return new;
end
$$;

create or replace function velatto.guard_parent_tenants(p_table regclass) returns void
language plpgsql as $$
declare
  has_tenant constant boolean := exists (
    select 1 from pg_attribute where attrelid = p_table and attname = 'tenant_id'
    and not attisdropped);
  arguments text;
  parents integer;
begin
  select string_agg(format('%L, %L', a.attname, r.relname), ', ' order by k.conname), count(*)
    into arguments, parents
  from pg_constraint k
  join pg_attribute a on a.attrelid = k.conrelid and a.attnum = k.conkey[1]
  join pg_class r on r.oid = k.confrelid
  join pg_attribute ra on ra.attrelid = k.confrelid and ra.attnum = k.confkey[1]
  where k.conrelid = p_table and k.contype = 'f' and cardinality(k.conkey) = 1
    and ra.attname = 'id' and r.relnamespace = 'public'::regnamespace
    and exists (select 1 from pg_attribute t where t.attrelid = k.confrelid and t.attname = 'tenant_id'
                and not t.attisdropped);
  execute format('drop trigger if exists same_tenant_parents on %s', p_table);
  execute format('drop trigger if exists same_tenant_links on %s', p_table);
  if has_tenant and arguments is not null then
    execute format('create trigger same_tenant_parents before insert or update on %s '
                   'for each row execute function velatto.check_parent_tenants(%s)', p_table, arguments);
  elsif not has_tenant and parents >= 2 then
    execute format('create trigger same_tenant_links before insert or update on %s '
                   'for each row execute function velatto.check_link_tenants(%s)', p_table, arguments);
  end if;
end
$$;

select velatto.guard_parent_tenants(c.oid)
from pg_class c where c.relnamespace = 'public'::regnamespace and c.relkind = 'r';
