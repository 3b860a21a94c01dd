-- Database functions of the request layer and of the session: audit log, profile fallback,
-- login record, module list and maintenance status.

create function public.log_audit(
  p_user_id uuid default null,
  p_action text default null,
  p_module text default null,
  p_description text default null,
  p_entity_type text default null,
  p_entity_id text default null,
  p_old_values jsonb default null,
  p_new_values jsonb default null,
  p_metadata jsonb default null,
  p_ip_address text default null,
  p_user_agent text default null,
  p_severity text default 'info',
  p_tenant_id uuid default null)
returns void
language plpgsql volatile security definer set search_path = '' as $$
begin
  -- Callable before login too (the logger runs then); the row keeps only what the token proves
  -- as user and tenant, and what the caller claimed beside it.
  insert into public.audit_logs (user_id, tenant_id, informed_user_id, informed_tenant_id, action,
                                 module, description, entity_type, entity_id, old_values,
                                 new_values, metadata, ip_address, user_agent, severity)
  values (auth.uid(),
          case when velatto.can_access_tenant(p_tenant_id) then p_tenant_id end,
          p_user_id, p_tenant_id,
          coalesce(nullif(left(p_action, 200), ''), 'desconhecida'),
          coalesce(nullif(left(p_module, 200), ''), 'desconhecido'),
          left(p_description, 4000), left(p_entity_type, 200), left(p_entity_id, 200),
          p_old_values, p_new_values, p_metadata, left(p_ip_address, 100), left(p_user_agent, 1000),
          case when p_severity in ('info', 'warning', 'error', 'critical') then p_severity
               else 'info' end);
end
$$;
grant execute on function public.log_audit(uuid, text, text, text, text, text, jsonb, jsonb, jsonb,
                                           text, text, text, uuid) to anon;

-- Profile rows for the profile load's fallback. Answers only about the caller (or for a master
-- or the service), so it cannot be used to look up other people's profiles.
create function public.get_admin_profile_by_user_id(p_user_id uuid)
returns table (id uuid, user_id uuid, tenant_id uuid, email text, nome text, role text,
               avatar_url text, telefone text, ativo boolean, ultimo_login timestamptz,
               created_at timestamptz, crm_user_id text, crm_user_email text,
               crm_vinculado_em timestamptz, deve_trocar_senha boolean, grupo_id uuid,
               tenant_nome text, tenant_slug text, tenant_bloqueado boolean)
language sql stable security definer set search_path = '' as $$
  select p.id, p.user_id, p.tenant_id, p.email, p.nome, p.role, p.avatar_url, p.telefone,
         p.ativo, p.ultimo_login, p.created_at, p.crm_user_id, p.crm_user_email,
         p.crm_vinculado_em, p.deve_trocar_senha, p.grupo_id, t.nome, t.slug, t.bloqueado
  from public.admin_profiles p left join public.tenants t on t.id = p.tenant_id
  where p.user_id = p_user_id
    and (p_user_id = auth.uid() or velatto.is_master() or auth.role() = 'service_role')
$$;
grant execute on function public.get_admin_profile_by_user_id(uuid) to anon;

-- Records a staff login for the token's user.
create function public.register_admin_login(p_ip_address text default null,
                                            p_user_agent text default null)
returns void
language plpgsql volatile security definer set search_path = '' as $$
declare
  profile public.admin_profiles;
begin
  if auth.uid() is null then
    raise exception using errcode = '42501', message = 'Login de equipe necessário';
  end if;
  update public.admin_profiles set ultimo_login = now()
  where user_id = auth.uid() returning * into profile;
  if profile.id is null then
    raise exception using errcode = '42501', message = 'Perfil de equipe não encontrado';
  end if;
  insert into public.admin_login_history (user_id, admin_profile_id, tenant_id, ip_address,
                                          user_agent)
  values (profile.user_id, profile.id, profile.tenant_id, left(p_ip_address, 100),
          left(p_user_agent, 1000));
end
$$;

-- The modules a tenant has contracted, for its staff (or a master).
create function public.get_modulos_tenant(p_tenant_id uuid)
returns table (slug text, nome text, path text, categoria text, icone text, parent_slug text,
               ordem integer)
language plpgsql stable security definer set search_path = '' as $$
begin
  if not velatto.can_access_tenant(p_tenant_id) and auth.role() <> 'service_role' then
    raise exception using errcode = '42501', message = 'Sem acesso aos módulos desta empresa';
  end if;
  return query
    select m.slug, m.nome, m.path, m.categoria, m.icone, m.parent_slug, m.ordem
    from public.tenant_modulos tm join public.modulos_sistema m on m.slug = tm.modulo_slug
    where tm.tenant_id = p_tenant_id and tm.ativo and m.ativo
    order by m.ordem, m.slug;
end
$$;

-- Maintenance status for everyone, before login included.
create function public.get_maintenance_status()
returns table (is_active boolean, message text)
language sql stable security definer set search_path = '' as $$
  select c.manutencao_ativa, c.manutencao_mensagem from velatto.configuracao_sistema c
$$;
grant execute on function public.get_maintenance_status() to anon;

-- True only for the configured maintenance password (stored as a bcrypt hash; none set means
-- nobody passes).
create function public.validate_maintenance_password(input_password text)
returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select c.manutencao_senha_hash is not null and input_password is not null
                          and c.manutencao_senha_hash
                              = extensions.crypt(input_password, c.manutencao_senha_hash)
                   from velatto.configuracao_sistema c), false)
$$;
grant execute on function public.validate_maintenance_password(text) to anon;

-- For operators (psql): switch maintenance and set its password.
create function velatto.set_maintenance(p_active boolean, p_message text default '',
                                        p_password text default null)
returns void
language sql volatile set search_path = '' as $$
  update velatto.configuracao_sistema
  set manutencao_ativa = p_active,
      manutencao_mensagem = coalesce(p_message, ''),
      manutencao_senha_hash = case when p_password is null then manutencao_senha_hash
                                   else extensions.crypt(p_password, extensions.gen_salt('bf', 10))
                              end,
      updated_at = now()
$$;
