-- Realtime authorisation follows the member's state: when a profile's activity, role or tenant
-- changes, or a tenant is suspended or switched off, the gateway is told on channel
-- `velatto_access` and checks every private channel member again (those no longer allowed lose
-- the channel). Client broadcasts are never allowed on private channels: they carry the
-- database's notices only.

create function velatto.notify_access_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform pg_notify('velatto_access', tg_table_name);
  return null;
end
$$;

create trigger access_notice after update of ativo, role, tenant_id or delete on admin_profiles
  for each statement execute function velatto.notify_access_change();
create trigger access_notice after update of ativo, bloqueado or delete on tenants
  for each statement execute function velatto.notify_access_change();
create trigger access_notice after update of banned_until or delete on auth.users
  for each statement execute function velatto.notify_access_change();
