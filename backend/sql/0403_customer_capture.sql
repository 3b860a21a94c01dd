-- Customer capture at the counter: the tenant's setting for customers without a CPF, the search
-- and the full list of a tenant's customers, and what the stand-in's mail service knows (domains
-- that receive no mail, the welcome e-mails it sent).

alter table tenants add column aceita_documento_estrangeiro boolean not null default false;

-- The text a customer is found by: lower case, without accents.
create function velatto.texto_busca(p_text text) returns text
language sql immutable parallel safe set search_path = '' as $$
  select extensions.unaccent('extensions.unaccent'::regdictionary, lower(coalesce(p_text, '')))
$$;

-- The counter's search: customers whose name (accents and case ignored) or e-mail contains the
-- term, or, for a term of digits, dots, blanks and hyphens with at least 3 digits, whose CPF
-- contains those digits. The same rules as the counter's own search over the full list.
create function public.buscar_clientes_tenant(p_tenant_id uuid, p_termo text,
                                              p_limite integer default 20)
returns table (id uuid, nome text, nome_completo text, email text, cpf text, tipo_documento text,
               documento text, pais text, whatsapp text, sobrenome text, telefone text,
               data_nascimento date, cep text, rua text, numero text, complemento text,
               bairro text, cidade text, estado text)
language plpgsql stable security definer set search_path = '' as $$
declare
  termo text := velatto.texto_busca(trim(coalesce(p_termo, '')));
  digitos text := regexp_replace(coalesce(p_termo, ''), '[^0-9]', '', 'g');
  por_cpf boolean := trim(coalesce(p_termo, '')) ~ '^[0-9.[:space:]-]+$' and length(digitos) >= 3;
begin
  if not velatto.can_access_tenant(p_tenant_id) then
    raise exception using errcode = '42501', message = 'Sem acesso aos clientes desta empresa';
  end if;
  if length(termo) = 0 then
    return;
  end if;
  return query
    select u.id, u.nome, u.nome_completo, u.email, u.cpf, u.tipo_documento, u.documento, u.pais,
           u.whatsapp, u.sobrenome, u.telefone, u.data_nascimento, u.cep, u.rua, u.numero,
           u.complemento, u.bairro, u.cidade, u.estado
    from public.usuarios u
    where u.tenant_id = p_tenant_id and u.role = 'cliente'
      and (strpos(velatto.texto_busca(coalesce(nullif(u.nome, ''), u.nome_completo)), termo) > 0
           or strpos(lower(coalesce(u.email, '')), lower(trim(p_termo))) > 0
           or (por_cpf and strpos(coalesce(u.cpf, ''), digitos) > 0))
    order by lower(coalesce(nullif(u.nome, ''), u.nome_completo)), u.sobrenome, u.id
    limit least(greatest(coalesce(p_limite, 20), 1), 100);
end
$$;

-- Every customer of the tenant, in a stable order for paging (the caller reads it by ranges).
create function public.get_all_clientes(p_tenant_id uuid)
returns table (id uuid, nome text, nome_completo text, email text, cpf text, tipo_documento text,
               documento text, pais text, whatsapp text, sobrenome text, telefone text,
               data_nascimento date, cep text, rua text, numero text, complemento text,
               bairro text, cidade text, estado text)
language plpgsql stable security definer set search_path = '' as $$
begin
  if not velatto.can_access_tenant(p_tenant_id) then
    raise exception using errcode = '42501', message = 'Sem acesso aos clientes desta empresa';
  end if;
  return query
    select u.id, u.nome, u.nome_completo, u.email, u.cpf, u.tipo_documento, u.documento, u.pais,
           u.whatsapp, u.sobrenome, u.telefone, u.data_nascimento, u.cep, u.rua, u.numero,
           u.complemento, u.bairro, u.cidade, u.estado
    from public.usuarios u
    where u.tenant_id = p_tenant_id and u.role = 'cliente'
    order by lower(coalesce(nullif(u.nome, ''), u.nome_completo)), u.id;
end
$$;

-- Whether the tenant takes customers with a passport or another foreign document.
create function public.tenant_aceita_documento_estrangeiro(p_tenant_id uuid) returns boolean
language sql stable security definer set search_path = '' as $$
  select coalesce((select t.aceita_documento_estrangeiro from public.tenants t
                   where t.id = p_tenant_id and velatto.can_access_tenant(p_tenant_id)), false)
$$;

-- Domains the stand-in's mail service cannot deliver to: validar-email-dominio answers from this
-- list, and welcome e-mails to them fail.
create table devtools.dominios_sem_email (
  dominio text primary key check (dominio = lower(dominio))
);

-- Welcome e-mails of new customers as the mail service received them. Credentials are never
-- stored: `com_credenciais` only says the e-mail carried them.
create table devtools.emails_enviados (
  id bigint generated always as identity primary key,
  tenant_id uuid,
  para text not null,
  assunto text not null,
  com_credenciais boolean not null default false,
  entregue boolean not null,
  enviado_em timestamptz not null default now()
);

grant select, insert, update, delete on devtools.dominios_sem_email, devtools.emails_enviados
  to service_role;

insert into devtools.dominios_sem_email (dominio) values
  ('example.com'), ('example.net'), ('example.org'), ('exemplo.com'), ('exemplo.com.br'),
  ('teste.com'), ('teste.com.br'), ('test.com'), ('invalido.com.br'), ('semcaixa.com.br');

-- The work of the edge function create-cliente-operador, run as the calling staff member: the
-- tenant must be theirs (or a master's choice) and they must sell there. Answers {status, …}:
-- 200 with the new row's `cliente` and whether a new login was made; 409 with
-- `cliente_existente` when a customer of the tenant has that e-mail or CPF; 409 with the
-- unique-violation text when another kind of person of the tenant has it; 400/403 refusals.
create function velatto.criar_cliente_operador(p_dados jsonb, p_senha text) returns jsonb
language plpgsql volatile security definer set search_path = '' as $$
declare
  v_tenant uuid;
  v_nome text := trim(coalesce(p_dados->>'nome', ''));
  v_sobrenome text := trim(coalesce(p_dados->>'sobrenome', ''));
  v_email text := lower(trim(coalesce(p_dados->>'email', '')));
  v_cpf text := regexp_replace(coalesce(p_dados->>'cpf', ''), '[^0-9]', '', 'g');
  v_tipo text := coalesce(nullif(p_dados->>'tipo_documento', ''), 'cpf');
  v_documento text := upper(regexp_replace(trim(coalesce(p_dados->>'documento', '')), '\s+', ' ', 'g'));
  v_pais text := upper(coalesce(nullif(trim(p_dados->>'pais'), ''), 'BR'));
  v_nascimento date;
  v_existente public.usuarios;
  v_user uuid;
  v_nova_conta boolean := false;
  v_linha public.usuarios;
begin
  if auth.uid() is null then
    return jsonb_build_object('status', 401, 'error', 'Não autenticado');
  end if;
  begin
    v_tenant := (p_dados->>'tenant_id')::uuid;
    v_nascimento := nullif(trim(coalesce(p_dados->>'data_nascimento', '')), '')::date;
  exception when invalid_text_representation or datetime_field_overflow
                  or invalid_datetime_format then
    return jsonb_build_object('status', 400, 'error', 'Dados do cliente inválidos');
  end;
  if v_tenant is null or not velatto.can_access_tenant(v_tenant)
     or not velatto.has_permission(v_tenant, 'venda.access') then
    return jsonb_build_object('status', 403,
                              'error', 'Sem permissão para cadastrar clientes nesta empresa');
  end if;
  if v_nome = '' then
    return jsonb_build_object('status', 400, 'error', 'Nome é obrigatório');
  end if;
  if v_email !~ '^[^[:space:]@]+@[^[:space:]@]+\.[^[:space:]@]+$' then
    return jsonb_build_object('status', 400, 'error', 'Email inválido');
  end if;
  if v_tipo not in ('cpf', 'passaporte', 'doc_estrangeiro') then
    return jsonb_build_object('status', 400, 'error', 'Tipo de documento inválido');
  end if;
  if v_tipo = 'cpf' then
    if length(v_cpf) <> 11 then
      return jsonb_build_object('status', 400, 'error', 'CPF inválido');
    end if;
    v_documento := null;
    v_pais := 'BR';
  else
    if not coalesce((select t.aceita_documento_estrangeiro from public.tenants t
                     where t.id = v_tenant), false) then
      return jsonb_build_object('status', 400, 'error', 'Esta empresa não aceita clientes sem CPF');
    end if;
    if length(v_documento) < 5 or length(v_documento) > 20 then
      return jsonb_build_object('status', 400, 'error', 'Número do documento inválido');
    end if;
    v_cpf := null;
  end if;

  select * into v_existente from public.usuarios u
  where u.tenant_id = v_tenant
    and (lower(u.email) = v_email or (v_cpf is not null and u.cpf = v_cpf))
  order by (u.role = 'cliente') desc, (lower(u.email) = v_email) desc
  limit 1;
  if v_existente.id is not null then
    if v_existente.role = 'cliente' then
      return jsonb_build_object(
        'status', 409, 'error', 'Cliente já cadastrado',
        'cliente_existente', jsonb_build_object(
          'nome', coalesce(nullif(v_existente.nome_completo, ''), v_existente.nome),
          'email', v_existente.email));
    end if;
    return jsonb_build_object(
      'status', 409,
      'error', format('duplicate key value violates unique constraint "%s"',
                      case when lower(v_existente.email) = v_email
                           then 'usuarios_email_per_tenant' else 'usuarios_cpf_per_tenant' end));
  end if;

  select u.id into v_user from auth.users u where u.email = v_email;
  if v_user is null then
    v_user := auth.create_user(v_email, p_senha,
                               jsonb_build_object('nome', trim(v_nome || ' ' || v_sobrenome)));
    v_nova_conta := true;
  end if;

  insert into public.usuarios (tenant_id, user_id, role, nome, sobrenome, nome_completo, email,
                               cpf, tipo_documento, documento, pais, whatsapp, telefone,
                               data_nascimento, cep, rua, numero, complemento, bairro, cidade,
                               estado, campos_adicionais, criado_via)
  values (v_tenant, v_user, 'cliente', v_nome, nullif(v_sobrenome, ''),
          trim(v_nome || ' ' || v_sobrenome), v_email, v_cpf, v_tipo, v_documento, v_pais,
          nullif(regexp_replace(coalesce(p_dados->>'whatsapp', ''), '[^0-9]', '', 'g'), ''),
          nullif(regexp_replace(coalesce(p_dados->>'whatsapp', ''), '[^0-9]', '', 'g'), ''),
          v_nascimento, nullif(trim(coalesce(p_dados->>'cep', '')), ''),
          nullif(trim(coalesce(p_dados->>'rua', '')), ''),
          nullif(trim(coalesce(p_dados->>'numero', '')), ''),
          nullif(trim(coalesce(p_dados->>'complemento', '')), ''),
          nullif(trim(coalesce(p_dados->>'bairro', '')), ''),
          nullif(trim(coalesce(p_dados->>'cidade', '')), ''),
          nullif(upper(trim(coalesce(p_dados->>'estado', ''))), ''),
          coalesce(p_dados->'campos_adicionais', '{}'::jsonb),
          coalesce(nullif(p_dados->>'criado_via', ''), 'vendas'))
  returning * into v_linha;

  return jsonb_build_object(
    'status', 200, 'nova_conta', v_nova_conta, 'tenant_id', v_tenant,
    'cliente', jsonb_build_object('id', v_linha.id, 'email', v_linha.email, 'nome', v_linha.nome,
                                  'cpf', coalesce(v_linha.cpf, ''),
                                  'whatsapp', coalesce(v_linha.whatsapp, '')));
exception when unique_violation then
  return jsonb_build_object('status', 409, 'error', sqlerrm);
end
$$;
revoke execute on function velatto.criar_cliente_operador(jsonb, text) from public;
grant execute on function velatto.criar_cliente_operador(jsonb, text) to authenticated;
