-- Tenants, staff profiles, permission groups, branding, modules and system settings, with the
-- helpers every tenant policy uses.
--
-- Who may touch a tenant's rows: an active staff member of that tenant (role admin_tenant, tenant
-- not suspended), or an active master member (admin_master, acting for any tenant). The token
-- names a user (`sub`); the tenant always comes from the user's profile, never from the caller.

create table tenants (
  id uuid primary key default gen_random_uuid(),
  slug text not null unique check (slug ~ '^[a-z0-9]+(-[a-z0-9]+)*$'),
  nome text not null check (nome <> ''),
  ativo boolean not null default true,
  bloqueado boolean not null default false,
  bloqueio_mensagem text,
  dominio_personalizado text unique,
  plano text not null default 'padrao',
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);

create table modulos_sistema (
  slug text primary key check (slug ~ '^[a-z0-9_-]+(\.[a-z0-9_-]+)*$'),
  nome text not null,
  path text,
  categoria text,
  icone text,
  parent_slug text references modulos_sistema (slug),
  ordem integer not null default 0,
  ativo boolean not null default true
);

-- Modules a tenant has contracted (the list get_modulos_tenant returns).
create table tenant_modulos (
  tenant_id uuid not null references tenants (id) on delete cascade,
  modulo_slug text not null references modulos_sistema (slug) on delete cascade,
  ativo boolean not null default true,
  created_at timestamptz not null default now(),
  primary key (tenant_id, modulo_slug)
);

create table grupos_usuario (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid references tenants (id) on delete cascade,
  nome text not null check (nome <> ''),
  descricao text,
  sistema boolean not null default false,
  desconto_maximo_percentual numeric check (desconto_maximo_percentual between 0 and 100),
  limite_cortesia_valor numeric(12, 2) check (limite_cortesia_valor >= 0),
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on grupos_usuario (tenant_id);

create table permissoes_grupo (
  id uuid primary key default gen_random_uuid(),
  grupo_id uuid not null references grupos_usuario (id) on delete cascade,
  permissao_chave text not null check (permissao_chave ~ '^(\*|[a-z0-9_:-]+(\.[a-z0-9_:-]+)*)$'),
  created_at timestamptz not null default now(),
  unique (grupo_id, permissao_chave)
);

create table admin_profiles (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null unique references auth.users (id) on delete cascade,
  tenant_id uuid references tenants (id) on delete cascade,
  email text not null,
  nome text,
  telefone text,
  avatar_url text,
  role text not null check (role in ('admin_master', 'admin_tenant')),
  grupo_id uuid references grupos_usuario (id) on delete set null,
  ativo boolean not null default true,
  ultimo_login timestamptz,
  crm_user_id text,
  crm_user_email text,
  crm_vinculado_em timestamptz,
  deve_trocar_senha boolean not null default false,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now(),
  check ((role = 'admin_master') = (tenant_id is null))
);
create index on admin_profiles (tenant_id);

create table admin_profile_grupos (
  id uuid primary key default gen_random_uuid(),
  admin_profile_id uuid not null references admin_profiles (id) on delete cascade,
  grupo_id uuid not null references grupos_usuario (id) on delete cascade,
  created_at timestamptz not null default now(),
  unique (admin_profile_id, grupo_id)
);
create index on admin_profile_grupos (grupo_id);

create table whitelabel_config (
  id uuid primary key default gen_random_uuid(),
  tenant_id uuid not null references tenants (id) on delete cascade,
  ativo boolean not null default true,
  nome_empresa text,
  nome_curto text,
  slogan text,
  logo_url text,
  logo_branco_url text,
  favicon_url text,
  razao_social text,
  cnpj text,
  endereco_rua text,
  endereco_numero text,
  endereco_complemento text,
  endereco_bairro text,
  endereco_cidade text,
  endereco_estado text,
  endereco_cep text,
  endereco_pais text,
  telefone text,
  whatsapp text,
  email text,
  instagram_url text,
  facebook_url text,
  youtube_url text,
  tiktok_url text,
  site_url text,
  cor_primaria text,
  cor_primaria_light text,
  cor_primaria_dark text,
  cor_secundaria text,
  cor_accent text,
  cor_sidebar text,
  cor_sidebar_accent text,
  cor_success text,
  cor_warning text,
  cor_destructive text,
  cor_info text,
  cor_header_bg text,
  cor_footer_bg text,
  cor_footer_gradient text,
  dark_cor_primaria text,
  dark_cor_primaria_light text,
  dark_cor_primaria_dark text,
  dark_cor_secundaria text,
  dark_cor_accent text,
  dark_cor_sidebar text,
  dark_cor_sidebar_accent text,
  dark_cor_success text,
  dark_cor_warning text,
  dark_cor_destructive text,
  dark_cor_info text,
  dark_cor_header_bg text,
  dark_cor_footer_bg text,
  dark_cor_footer_gradient text,
  meta_title text,
  meta_description text,
  fonte_titulos text,
  fonte_corpo text,
  -- Labels of the add-on section of the sales screen ("the tenant's configuration").
  rotulo_adicional_singular text,
  rotulo_adicional_plural text,
  created_at timestamptz not null default now(),
  updated_at timestamptz not null default now()
);
create index on whitelabel_config (tenant_id) where ativo;

-- One row of service-wide settings; nobody reads it directly (functions do).
create table velatto.configuracao_sistema (
  id boolean primary key default true check (id),
  manutencao_ativa boolean not null default false,
  manutencao_mensagem text not null default '',
  manutencao_senha_hash text,
  updated_at timestamptz not null default now()
);
insert into velatto.configuracao_sistema default values;

-- The audit log written by log_audit. user_id and tenant_id are what the token proves;
-- the values the caller claimed are kept beside them.
create table audit_logs (
  id uuid primary key default gen_random_uuid(),
  created_at timestamptz not null default now(),
  user_id uuid,
  tenant_id uuid references tenants (id) on delete cascade,
  informed_user_id uuid,
  informed_tenant_id uuid,
  action text not null,
  module text not null,
  description text,
  entity_type text,
  entity_id text,
  old_values jsonb,
  new_values jsonb,
  metadata jsonb,
  ip_address text,
  user_agent text,
  severity text not null default 'info' check (severity in ('info', 'warning', 'error', 'critical'))
);
create index on audit_logs (tenant_id, created_at desc);

create table admin_login_history (
  id uuid primary key default gen_random_uuid(),
  user_id uuid not null references auth.users (id) on delete cascade,
  admin_profile_id uuid references admin_profiles (id) on delete cascade,
  tenant_id uuid references tenants (id) on delete cascade,
  ip_address text,
  user_agent text,
  created_at timestamptz not null default now()
);

-- ---------------------------------------------------------------------------------------------
-- Helpers for policies and functions. Security definer so that they read profiles past RLS;
-- each answers only about the calling user.

create function velatto.is_master() returns boolean
language sql stable security definer set search_path = '' as $$
  select exists (select 1 from public.admin_profiles p
                 where p.user_id = auth.uid() and p.role = 'admin_master' and p.ativo)
$$;

-- The tenant whose rows the caller may use as staff: null unless an active tenant member of an
-- active, unsuspended tenant.
create function velatto.staff_tenant_id() returns uuid
language sql stable security definer set search_path = '' as $$
  select p.tenant_id from public.admin_profiles p join public.tenants t on t.id = p.tenant_id
  where p.user_id = auth.uid() and p.role = 'admin_tenant' and p.ativo
    and t.ativo and not t.bloqueado
$$;

create function velatto.can_access_tenant(p_tenant_id uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select p_tenant_id is not null
         and (p_tenant_id = velatto.staff_tenant_id() or velatto.is_master())
$$;

-- True when the caller holds a permission key in `p_tenant_id` (through a system group, the key
-- itself or `*`). Masters hold every key.
create function velatto.has_permission(p_tenant_id uuid, p_key text) returns boolean
language sql stable security definer set search_path = '' as $$
  select velatto.is_master() or (
    p_tenant_id = velatto.staff_tenant_id() and exists (
      select 1 from public.admin_profiles p
      join public.admin_profile_grupos l on l.admin_profile_id = p.id
      join public.grupos_usuario g on g.id = l.grupo_id
      left join public.permissoes_grupo k on k.grupo_id = g.id
      where p.user_id = auth.uid() and (g.tenant_id is null or g.tenant_id = p.tenant_id)
        and (g.sistema or k.permissao_chave in (p_key, '*'))))
$$;

grant execute on function velatto.is_master(), velatto.staff_tenant_id(),
                          velatto.can_access_tenant(uuid), velatto.has_permission(uuid, text)
  to anon, authenticated, service_role;

-- Gives a table with a tenant_id column the standard policies: the tenant's staff and masters
-- read and write its rows; anon and other tenants see nothing. Later migrations call it for
-- their own tables.
create function velatto.apply_tenant_policies(p_table regclass) returns void
language plpgsql as $$
declare
  scope constant text :=
    '(tenant_id = (select velatto.staff_tenant_id()) or (select velatto.is_master()))';
begin
  execute format('alter table %s enable row level security', p_table);
  execute format('create policy tenant_read on %s for select to authenticated using %s',
                 p_table, scope);
  execute format('create policy tenant_insert on %s for insert to authenticated with check %s',
                 p_table, scope);
  execute format('create policy tenant_update on %s for update to authenticated using %s with check %s',
                 p_table, scope, scope);
  execute format('create policy tenant_delete on %s for delete to authenticated using %s',
                 p_table, scope);
end
$$;

-- ---------------------------------------------------------------------------------------------
-- Row-level security of this migration's tables.

-- Active tenants are public (the web shop resolves them before login); staff also see their own
-- tenant when it is suspended or inactive, so the program can say so.
grant select on tenants to anon;
revoke insert, update, delete on tenants from authenticated;
create policy tenants_public on tenants for select to anon using (ativo);
create policy tenants_staff on tenants for select to authenticated
  using (ativo or (select velatto.is_master())
         or id = (select p.tenant_id from admin_profiles p where p.user_id = auth.uid()));

revoke insert, update, delete on modulos_sistema from authenticated;
create policy modulos_read on modulos_sistema for select to authenticated using (true);

revoke insert, update, delete on tenant_modulos from authenticated;
create policy tenant_modulos_read on tenant_modulos for select to authenticated
  using (tenant_id = (select velatto.staff_tenant_id()) or (select velatto.is_master()));

-- Own profile always (even when the tenant is suspended: the program must learn it); the
-- tenant's colleagues for staff; everything for masters. Staff change only their own contact
-- fields and login time.
revoke insert, update, delete on admin_profiles from authenticated;
grant update (nome, telefone, avatar_url, updated_at, ultimo_login) on admin_profiles to authenticated;
create policy profiles_read on admin_profiles for select to authenticated
  using (user_id = auth.uid() or tenant_id = (select velatto.staff_tenant_id())
         or (select velatto.is_master()));
create policy profiles_update_own on admin_profiles for update to authenticated
  using (user_id = auth.uid() or (select velatto.is_master()))
  with check (user_id = auth.uid() or (select velatto.is_master()));

-- Groups: tenant-less groups are shared; a tenant's groups are its staff's. Changing groups,
-- keys and links needs grupos.manage_permissions in that tenant (or a master).
create policy grupos_read on grupos_usuario for select to authenticated
  using (tenant_id is null or tenant_id = (select velatto.staff_tenant_id())
         or (select velatto.is_master()));
create policy grupos_write on grupos_usuario for all to authenticated
  using (velatto.has_permission(tenant_id, 'grupos.manage_permissions'))
  with check (velatto.has_permission(tenant_id, 'grupos.manage_permissions'));

create policy permissoes_read on permissoes_grupo for select to authenticated
  using (exists (select 1 from grupos_usuario g where g.id = grupo_id));
create policy permissoes_write on permissoes_grupo for all to authenticated
  using (exists (select 1 from grupos_usuario g where g.id = grupo_id
                 and velatto.has_permission(g.tenant_id, 'grupos.manage_permissions')))
  with check (exists (select 1 from grupos_usuario g where g.id = grupo_id
                      and velatto.has_permission(g.tenant_id, 'grupos.manage_permissions')));

create policy links_read on admin_profile_grupos for select to authenticated
  using (exists (select 1 from admin_profiles p where p.id = admin_profile_id));
create policy links_write on admin_profile_grupos for all to authenticated
  using (exists (select 1 from admin_profiles p where p.id = admin_profile_id
                 and velatto.has_permission(p.tenant_id, 'grupos.manage_permissions')))
  with check (exists (select 1 from admin_profiles p where p.id = admin_profile_id
                      and velatto.has_permission(p.tenant_id, 'grupos.manage_permissions')));

revoke insert, update, delete on whitelabel_config from authenticated;
create policy whitelabel_read on whitelabel_config for select to authenticated
  using (tenant_id = (select velatto.staff_tenant_id()) or (select velatto.is_master()));

-- The audit log and login history are written by functions only.
revoke insert, update, delete on audit_logs, admin_login_history from authenticated;
create policy audit_read on audit_logs for select to authenticated
  using (velatto.has_permission(tenant_id, 'auditoria.view'));
create policy login_history_read on admin_login_history for select to authenticated
  using (user_id = auth.uid() or (select velatto.is_master()));
