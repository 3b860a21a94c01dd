-- Roles, schemas and request helpers shaped like the hosted service's database.
--
-- The gateway logs in as `authenticator` and, for every request, switches to the caller's role
-- (`anon`, `authenticated` or `service_role`) with the verified JWT claims in the setting
-- `request.jwt.claims`, so the row-level security below is what decides.

-- Extensions live outside public so their functions never show up as callable RPCs.
create schema if not exists extensions;
create extension if not exists pgcrypto with schema extensions;
create extension if not exists unaccent with schema extensions;

do $$
begin
  if not exists (select 1 from pg_roles where rolname = 'anon') then
    create role anon nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticated') then
    create role authenticated nologin noinherit;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'service_role') then
    create role service_role nologin noinherit bypassrls;
  end if;
  if not exists (select 1 from pg_roles where rolname = 'authenticator') then
    create role authenticator login noinherit;
  end if;
end
$$;

grant anon, authenticated, service_role to authenticator;
-- A runaway statement never holds a gateway connection for long.
alter role authenticator set statement_timeout = '15s';

revoke all on schema public from public;
grant usage on schema public to anon, authenticated, service_role;

-- New tables: staff roles get the statement rights and row-level security decides the rows;
-- `anon` gets nothing unless a migration grants it. New functions are not callable by default.
alter default privileges in schema public
  grant select, insert, update, delete on tables to authenticated, service_role;
alter default privileges in schema public
  grant usage, select on sequences to authenticated, service_role;
-- (Revoking from PUBLIC only works globally; it covers every schema.)
alter default privileges revoke execute on functions from public;
alter default privileges in schema public grant execute on functions to authenticated, service_role;

create schema if not exists auth;
create schema if not exists velatto;      -- private helpers and settings
create schema if not exists gateway;      -- helpers the gateway's generated SQL calls
create schema if not exists realtime;     -- channel authorisation
create schema if not exists devtools;     -- what the stand-in records for tests and people
grant usage on schema auth, velatto, gateway, realtime, extensions to anon, authenticated, service_role;
grant usage on schema devtools to service_role;

-- Every table created in public starts with row-level security on: without a policy nobody but
-- service_role sees a row.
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
  end loop;
end
$$;

drop event trigger if exists velatto_enable_rls;
create event trigger velatto_enable_rls on ddl_command_end
  when tag in ('CREATE TABLE') execute function velatto.enable_rls_on_new_tables();

-- Claims of the current request, as the hosted service exposes them.
create or replace function auth.jwt() returns jsonb
language sql stable as $$
  select coalesce(nullif(current_setting('request.jwt.claims', true), '')::jsonb, '{}'::jsonb)
$$;

create or replace function auth.uid() returns uuid
language sql stable as $$
  select nullif(auth.jwt() ->> 'sub', '')::uuid
$$;

create or replace function auth.role() returns text
language sql stable as $$
  select coalesce(auth.jwt() ->> 'role', current_user)
$$;

grant execute on function auth.jwt(), auth.uid(), auth.role() to anon, authenticated, service_role;

-- Raised by generated SQL when a request asked for exactly one object and got another count;
-- raising (rather than checking afterwards) rolls back a write that matched the wrong rows.
create or replace function gateway.require_single_object(row_count bigint) returns text
language plpgsql volatile as $$
begin
  raise sqlstate 'VL116' using message = row_count::text;
end
$$;

grant execute on function gateway.require_single_object(bigint)
  to anon, authenticated, service_role;
