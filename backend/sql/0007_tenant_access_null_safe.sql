-- The access helpers answer false, never null, for callers without a staff tenant: a null
-- inside `if not ...` let a caller without a profile through the function checks.

create or replace function velatto.can_access_tenant(p_tenant_id uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_tenant_id is not null
         and (coalesce(p_tenant_id = velatto.staff_tenant_id(), false) or velatto.is_master())
$$;

create or replace function velatto.has_permission(p_tenant_id uuid, p_key text) returns boolean
language sql stable security definer set search_path = '' as $$
  select velatto.is_master() or (
    coalesce(p_tenant_id = velatto.staff_tenant_id(), false) and exists (
      select 1 from public.admin_profiles p
      join public.admin_profile_grupos l on l.admin_profile_id = p.id
      join public.grupos_usuario g on g.id = l.grupo_id
      left join public.permissoes_grupo k on k.grupo_id = g.id
      where p.user_id = auth.uid() and (g.tenant_id is null or g.tenant_id = p.tenant_id)
        and (g.sistema or k.permissao_chave in (p_key, '*'))))
$$;
