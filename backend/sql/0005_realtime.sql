-- Private broadcast channels and the `acl` notices of permission changes.
--
-- A change to a member's group links, to a group's keys or to a group's limits sends one
-- notification per affected tenant on channel `velatto_realtime`; the gateway relays it to the
-- private realtime channel `tenant:<id>:acl` as broadcast event `acl`.

-- Who may join a private channel: the tenant's staff, masters and the service.
create function realtime.can_join_private(p_topic text) returns boolean
language sql stable security definer set search_path = '' as $$
  select case
    when p_topic ~ '^tenant:[0-9a-fA-F]{8}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{4}-[0-9a-fA-F]{12}:acl$'
      then auth.role() = 'service_role'
           or velatto.can_access_tenant(split_part(p_topic, ':', 2)::uuid)
    else false
  end
$$;
grant execute on function realtime.can_join_private(text) to anon, authenticated, service_role;

create function velatto.notify_acl(p_tenant_id uuid) returns void
language sql volatile set search_path = '' as $$
  -- Identical payloads within one transaction are delivered once.
  select pg_notify('velatto_realtime',
                   json_build_object('topic', 'tenant:' || p_tenant_id || ':acl',
                                     'event', 'acl',
                                     'payload', json_build_object('tenant_id', p_tenant_id))::text)
  where p_tenant_id is not null
$$;

create function velatto.notify_acl_for_group(p_grupo_id uuid) returns void
language sql volatile set search_path = '' as $$
  select velatto.notify_acl(affected.tenant_id)
  from (select g.tenant_id from public.grupos_usuario g where g.id = p_grupo_id
        union
        select p.tenant_id from public.admin_profile_grupos l
        join public.admin_profiles p on p.id = l.admin_profile_id
        where l.grupo_id = p_grupo_id) affected
$$;

create function velatto.on_group_link_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then
    perform velatto.notify_acl(p.tenant_id) from public.admin_profiles p
    where p.id = old.admin_profile_id;
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    perform velatto.notify_acl(p.tenant_id) from public.admin_profiles p
    where p.id = new.admin_profile_id;
  end if;
  return null;
end
$$;

create function velatto.on_group_key_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  if tg_op in ('UPDATE', 'DELETE') then
    perform velatto.notify_acl_for_group(old.grupo_id);
  end if;
  if tg_op in ('INSERT', 'UPDATE') then
    perform velatto.notify_acl_for_group(new.grupo_id);
  end if;
  return null;
end
$$;

create function velatto.on_group_change() returns trigger
language plpgsql security definer set search_path = '' as $$
begin
  perform velatto.notify_acl_for_group(old.id);
  if tg_op = 'UPDATE' and new.tenant_id is distinct from old.tenant_id then
    perform velatto.notify_acl(new.tenant_id);
  end if;
  return null;
end
$$;

create trigger acl_notice after insert or update or delete on admin_profile_grupos
  for each row execute function velatto.on_group_link_change();
create trigger acl_notice after insert or update or delete on permissoes_grupo
  for each row execute function velatto.on_group_key_change();
create trigger acl_notice after update or delete on grupos_usuario
  for each row execute function velatto.on_group_change();
