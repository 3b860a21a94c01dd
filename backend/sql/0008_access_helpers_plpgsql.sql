-- The access helpers run in every policy check: as PL/pgSQL their queries are planned once per
-- database session instead of once per call (SQL-language security-definer functions are never
-- inlined and re-plan each time).

create or replace function velatto.is_master() returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return exists (select 1 from public.admin_profiles p
                 where p.user_id = auth.uid() and p.role = 'admin_master' and p.ativo);
end
$$;

create or replace function velatto.staff_tenant_id() returns uuid
language plpgsql stable security definer set search_path = '' as $$
declare
  found uuid;
begin
  select p.tenant_id into found
  from public.admin_profiles p join public.tenants t on t.id = p.tenant_id
  where p.user_id = auth.uid() and p.role = 'admin_tenant' and p.ativo
    and t.ativo and not t.bloqueado;
  return found;
end
$$;

create or replace function velatto.can_access_tenant(p_tenant_id uuid) returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  return p_tenant_id is not null
         and (coalesce(p_tenant_id = velatto.staff_tenant_id(), false) or velatto.is_master());
end
$$;

create or replace function velatto.has_permission(p_tenant_id uuid, p_key text) returns boolean
language plpgsql stable security definer set search_path = '' as $$
begin
  if velatto.is_master() then
    return true;
  end if;
  if not coalesce(p_tenant_id = velatto.staff_tenant_id(), false) then
    return false;
  end if;
  return exists (
    select 1 from public.admin_profiles p
    join public.admin_profile_grupos l on l.admin_profile_id = p.id
    join public.grupos_usuario g on g.id = l.grupo_id
    left join public.permissoes_grupo k on k.grupo_id = g.id
    where p.user_id = auth.uid() and (g.tenant_id is null or g.tenant_id = p.tenant_id)
      and (g.sistema or k.permissao_chave in (p_key, '*')));
end
$$;
